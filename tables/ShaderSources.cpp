/*
 * Holds GLSL texts that place curve and circle vertices in clip space and colour their fragments.
 * The two curve shaders map decibels linearly onto yRange and pass sourceColour on through a
 * varying.
 */
#include "tables/ShaderSources.h"
#include "tables/TableInit.h"

// The frequency attribute must already be log10, since it is placed directly within
// freqInLog10Range. Amplitude is divided by fftLength and converted to decibels: 0 dB lands on
// yRange.y, -90 dB on yRange.x and -45 dB halfway.
const juce::String kSpectrumVertexShader ZEV_TABLE_INIT {
    "attribute float frequency;\n"
    "attribute float amplitude;\n"
    "uniform float fftLength;\n"
    "uniform vec2 xRange;\n"
    "uniform vec2 yRange;\n"
    "uniform vec2 freqInLog10Range;\n"
    "uniform vec4 sourceColour;\n"
    "varying vec4 destinationColour;\n"
    "void main()\n"
    "{\n"
    "    destinationColour = sourceColour;\n"
    "    float yL = yRange.y - yRange.x;\n"
    "\t float ydB = log2(amplitude/fftLength)/log2(10.0)*20.0;\n"
    "    float y = yRange.x + ((ydB+90.0)/90.0)*yL;\n"
    "\t float xL = xRange.y - xRange.x;\n"
    "\t float freqL = freqInLog10Range.y - freqInLog10Range.x;\n"
    "\t float x = xRange.x + xL * (frequency - freqInLog10Range.x) / freqL;\n"
    "    gl_Position = vec4(x,y,0.0,1.0);\n"
    "}\n"
};

// The limit is in window pixels counted from the bottom, not clip space, and a fragment exactly on
// it is dropped too.
const juce::String kClipBelowFragmentShader ZEV_TABLE_INIT {
    "varying vec4 destinationColour;\n"
    "uniform vec2 fragYRange;\n"
    "void main()\n"
    "{\n"
    "\t if(gl_FragCoord.y<=fragYRange.x)\n"
    "\t\t discard;\n"
    "    gl_FragColor = destinationColour; \n"
    "}\n"
};

// One index step is pi/100, so 200 steps close the circle; index 0 lies left of the centre and 50
// below it. Scaling x by heightOverWidth keeps it round in a viewport that is not square.
const juce::String kCircleVertexShader ZEV_TABLE_INIT {
    "attribute float radius;\n"
    "attribute float angleIndex;\n"
    "uniform vec2 centerPosition;\n"
    "uniform float heightOverWidth;\n"
    "\n"
    "#define M_PI 3.14159265358\n"
    "#define ANGLE (M_PI/100.0)\n"
    "\n"
    "void main()\n"
    "{\n"
    "    float theta = angleIndex * ANGLE;\n"
    "    gl_Position = vec4(centerPosition.x-radius*cos(theta)*heightOverWidth, centerPosition.y-radius*sin(theta), 0.0, 1.0);\n"
    "}\n"
};

// Reads no varying, so it can be paired with kCircleVertexShader, which writes none.
const juce::String kFillFragmentShader ZEV_TABLE_INIT {
    "\n"
    "void main()\n"
    "{\n"
    "\t\t gl_FragColor = vec4(0.0,0.6902,0.9255,0.18);\n"
    "}\n"
};

// The amplitude is already in decibels over a 60 dB span: -60 gives yRange.x, 0 gives yRange.y and
// -30 the middle. pointX is used unchanged as a clip-space x.
const juce::String kAmplitudeLineVertexShader ZEV_TABLE_INIT {
    "attribute float amplitude;\n"
    "attribute float pointX;\n"
    "uniform vec2 yRange;\n"
    "uniform vec4 sourceColour;\n"
    "varying vec4 destinationColour;\n"
    "void main()\n"
    "{\n"
    "    destinationColour = sourceColour;\n"
    "    float yL=yRange.y - yRange.x;\n"
    "    float y=yRange.x + (amplitude/60.0+1.0)*yL;\n"
    "    gl_Position = vec4(pointX,y,0.0,1.0);\n"
    "}\n"
};

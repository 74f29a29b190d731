/*
 * Draws the effect views' pictures through OpenGL and paints them with juce::Graphics when GL is
 * off. An image is unpacked to pixels in memory, uploaded as a texture once a context is current,
 * and drawn as a quad by one shader program that each context keeps. The component that owns the
 * context passes resource creation, drawing and release down to its registered GL children.
 * Loading may come before the context exists, but upload, drawing and release need it current.
 * When the driver turns out to draw in software, the context is detached and the views paint
 * themselves.
 */
#include "ui/fx/GLViews.h"

using namespace juce::gl;

namespace
{
// Name under which a context keeps its compiled program, so drawOverlayTexture builds it once per
// context and not at every draw.
constexpr const char* kOverlayShaderName = "kqGLOverlayShader";

// Pixels with the origin at the top left; the texture coordinate comes from the pixel's place in the whole
// viewport, and (1, -1) turns the bottom-row-first copy upright.
constexpr const char* kOverlayVertexShader =
    "attribute vec2 position;"
    "uniform vec2 screenSize;"
    "uniform float textureBounds[4];"
    "uniform vec2 textureSize;"
    "uniform vec2 vOffsetAndScale;"
    "varying vec2 texturePos;"
    "void main()"
    "{"
    "  vec2 scaled = position / (0.5 * screenSize);"
    "  gl_Position = vec4 (scaled.x - 1.0, 1.0 - scaled.y, 0, 1.0);"
    "  vec2 f = position / screenSize;"
    "  float tx = (textureBounds[0] + f.x * textureBounds[2]) / textureSize.x;"
    "  float ty = (textureBounds[1] + f.y * textureBounds[3]) / textureSize.y;"
    "  texturePos = vec2 (tx, vOffsetAndScale.x + vOffsetAndScale.y * ty);"
    "}";

constexpr const char* kOverlayFragmentShader =
    "uniform sampler2D imageTexture;varying  vec2 texturePos;void main(){gl_FragColor = texture2D (imageTexture, texturePos);}";

// Reference counted because the context holds it as an associated object and drops it on closing.
// A failed build stays associated with ok false, so the error is logged once and later draws
// return early instead of compiling again.
struct GLOverlayShaderProgram : public juce::ReferenceCountedObject
{
    explicit GLOverlayShaderProgram (juce::OpenGLContext& context) : program (context)
    {
        ok = program.addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (kOverlayVertexShader))
             && program.addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (kOverlayFragmentShader))
             && program.link();
        if (! ok)
        {
            juce::Logger::writeToLog ("GL overlay shader: " + program.getLastError());
            return;
        }
        const auto id = program.getProgramID();
        position = glGetAttribLocation (id, "position");
        screenSize = glGetUniformLocation (id, "screenSize");
        imageTexture = glGetUniformLocation (id, "imageTexture");
        textureBounds = glGetUniformLocation (id, "textureBounds");
        textureSize = glGetUniformLocation (id, "textureSize");
        vOffsetAndScale = glGetUniformLocation (id, "vOffsetAndScale");
    }

    juce::OpenGLShaderProgram program;
    bool ok = false;
    GLint position = -1, screenSize = -1, imageTexture = -1, textureBounds = -1, textureSize = -1, vOffsetAndScale = -1;
};

// Shared by every OpenGLComponent, and atomic because the render thread reads it in
// newOpenGLContextCreated. A change takes effect when the next context is created.
std::atomic<OpenGLComponent::SoftwareDriverPolicy> softwareDriverPolicy { OpenGLComponent::SoftwareDriverPolicy::paintInSoftware };
} // namespace

//==============================================================================
GLImageTexture::~GLImageTexture()
{
    // Frees the texture if its own context is current here. Elsewhere release returns without a GL
    // call, so the closing callback has to have freed it before.
    release();
}

// Makes no GL calls, so it can run before a context exists. Each pixel becomes a 32-bit word with
// alpha in the top byte, and the old pixels are dropped even if the new image is invalid.
void GLImageTexture::loadImage (const juce::Image& image)
{
    pixels.clear();
    imageWidth = imageHeight = 0;
    if (! image.isValid())
        return;
    imageWidth = image.getWidth();
    imageHeight = image.getHeight();
    pixels.assign ((size_t) imageWidth * (size_t) imageHeight, 0u);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int r = 0; r < imageHeight; ++r)
    {
        // Rows are stored bottom first, as OpenGL expects: in a 3-row image, row 0 goes to row 2
        // and row 2 to row 0.
        auto* out = pixels.data() + (size_t) (imageHeight - 1 - r) * (size_t) imageWidth;
        const auto* in = data.getLinePointer (r);
        switch (image.getFormat())
        {
            case juce::Image::ARGB:
                for (int x = 0; x < imageWidth; ++x)
                    out[x] = reinterpret_cast<const juce::PixelARGB*> (in + x * data.pixelStride)->getNativeARGB();
                break;
            case juce::Image::RGB:
                for (int x = 0; x < imageWidth; ++x)
                {
                    const auto* p = in + x * data.pixelStride;
                    // The first byte is taken as blue and alpha is forced to opaque: hex bytes 10,
                    // 20, 30 give 0xff302010.
                    out[x] = 0xff000000u | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[1] << 8) | p[0];
                }
                break;
            case juce::Image::SingleChannel:
                for (int x = 0; x < imageWidth; ++x)
                    out[x] = (juce::uint32) in[x * data.pixelStride] * 0x01010101u;
                break;
            case juce::Image::UnknownFormat:
            default:
                break;
        }
    }
}

// Needs a current context, which it remembers for release. The texture object is made once and
// filled again on later calls.
void GLImageTexture::upload()
{
    ownerContext = juce::OpenGLContext::getCurrentContext();
    if (textureID == 0)
    {
        GLuint id = 0;
        glGenTextures (1, &id);
        textureID = id;
        glBindTexture (GL_TEXTURE_2D, textureID);
        // There are no mipmaps, so the minifying filter has to be set: OpenGL's default needs them
        // and would treat the texture as incomplete.
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    else
    {
        glBindTexture (GL_TEXTURE_2D, textureID);
    }
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    width = imageWidth;
    height = imageHeight;
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                  pixels.empty() ? nullptr : pixels.data());
}

void GLImageTexture::bind() const
{
    glBindTexture (GL_TEXTURE_2D, textureID);
}

void GLImageTexture::unbind() const
{
    glBindTexture (GL_TEXTURE_2D, 0);
}

void GLImageTexture::release()
{
    // Texture names belong to a context, so deleting this one while another context is current
    // could hit a texture of that context.
    if (textureID == 0 || juce::OpenGLContext::getCurrentContext() != ownerContext || ownerContext == nullptr)
        return;
    GLuint id = textureID;
    glDeleteTextures (1, &id);
    // The pixels stay in memory, so a new context can upload them again; the zero name makes
    // upload create a fresh texture.
    textureID = 0;
    width = height = 0;
}

//==============================================================================
void drawOverlayTexture (juce::OpenGLContext& context, juce::Rectangle<int> target, juce::Rectangle<int> textureBounds,
                         int viewportWidth, int viewportHeight, int textureWidth, int textureHeight, bool blend)
{
    if (viewportWidth <= 0 || viewportHeight <= 0)
        return;
    if (blend)
    {
        glEnable (GL_BLEND);
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    else
    {
        glDisable (GL_BLEND);
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (! context.areShadersAvailable())
        return;

    const GLshort left = (GLshort) target.getX(), top = (GLshort) target.getY();
    const GLshort right = (GLshort) target.getRight(), bottom = (GLshort) target.getBottom();
    // Corner order for a triangle strip: bottom left, bottom right, top left, top right gives the
    // two halves of the rectangle.
    const GLshort vertices[8] = { left, bottom, right, bottom, left, top, right, top };

    auto* program = dynamic_cast<GLOverlayShaderProgram*> (context.getAssociatedObject (kOverlayShaderName));
    if (program == nullptr)
    {
        program = new GLOverlayShaderProgram (context);
        context.setAssociatedObject (kOverlayShaderName, program);
    }
    if (! program->ok)
        return;
    program->program.use();

    const GLfloat bounds[4] = { (GLfloat) textureBounds.getX(), (GLfloat) textureBounds.getY(),
                                (GLfloat) textureBounds.getWidth(), (GLfloat) textureBounds.getHeight() };
    glUniform1fv (program->textureBounds, 4, bounds);
    glUniform1i (program->imageTexture, 0);
    glUniform2f (program->screenSize, (GLfloat) viewportWidth, (GLfloat) viewportHeight);
    glUniform2f (program->textureSize, (GLfloat) textureWidth, (GLfloat) textureHeight);
    // v becomes 1 - ty. At the top of the viewport ty is 0 and v is 1, the last row in memory and
    // so the image's top row; at the bottom v is 0.
    glUniform2f (program->vOffsetAndScale, 1.0f, -1.0f);

    GLuint buffer = 0;
    glGenBuffers (1, &buffer);
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (vertices), vertices, GL_STATIC_DRAW);
    const auto position = (GLuint) program->position;
    glVertexAttribPointer (position, 2, GL_SHORT, GL_FALSE, 4, nullptr);
    glEnableVertexAttribArray (position);
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    // Buffer, program and attribute are put back so that they don't carry over into whatever draws
    // next in this context.
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glUseProgram (0);
    glDisableVertexAttribArray (position);
    glDeleteBuffers (1, &buffer);
}

bool GLDriverInfo::namesSoftwareRasteriser (const juce::String& renderer)
{
    const auto r = renderer.toLowerCase();
    return r.contains ("llvmpipe") || r.contains ("softpipe") || r.contains ("swrast") || r.contains ("software rasterizer");
}

//==============================================================================
GLTexturePool::GLTexturePool (juce::OpenGLContext* context, const juce::Image& image)
    : primaryImage (image), glContext (context)
{
    primarySlot.image = primaryImage;
    primarySlot.texture.loadImage (primaryImage);
}

GLTexturePool::~GLTexturePool()
{
    releaseTextures();
    alternateSlot.image = {};
    primarySlot.image = {};
    primaryImage = {};
    alternateImage = {};
}

void GLTexturePool::releaseTextures()
{
    alternateSlot.texture.release();
    primarySlot.texture.release();
}

void GLTexturePool::uploadPrimaryTexture()
{
    // Without an image textureID stays 0 and drawTexture skips the slot.
    if (primarySlot.image.isValid())
        primarySlot.texture.upload();
}

void GLTexturePool::uploadAlternateTexture()
{
    if (alternateSlot.image.isValid())
        alternateSlot.texture.upload();
}

void GLTexturePool::drawTexture (int viewportWidth, int viewportHeight, bool blend)
{
    // There is no fallback to the other picture: if the chosen slot has no texture, nothing is
    // drawn.
    auto& t = useAlternate ? alternateSlot.texture : primarySlot.texture;
    if (t.textureID == 0 || glContext == nullptr)
        return;
    t.bind();
    drawOverlayTexture (*glContext, { 0, 0, viewportWidth, viewportHeight }, { 0, 0, t.imageWidth, t.imageHeight },
                        viewportWidth, viewportHeight, t.width, t.height, blend);
    t.unbind();
}

// Replaces the pixels in memory; the texture follows at the next uploadAlternateTexture.
void GLTexturePool::setAlternateImage (const juce::Image& image)
{
    alternateImage = image;
    alternateSlot.image = image;
    alternateSlot.texture.loadImage (image);
}

void GLTexturePool::setUseAlternate (bool shouldUseAlternate)
{
    useAlternate = shouldUseAlternate;
}

//==============================================================================
GLSubComponent::GLSubComponent (juce::OpenGLContext* parentContext, const juce::Image& image)
    : GLTexturePool (parentContext, image)
{
}

void GLSubComponent::paint (juce::Graphics& g)
{
    // With GL on, the picture comes from the render thread, and anything painted here would lie
    // over it.
    if (isGLActive())
        return;
    const auto& image = selectedImage();
    if (image.isValid())
    {
        // At 100 % the double-resolution picture is resampled once, not at every frame.
        if (g.getInternalContext().getPhysicalPixelScaleFactor() > 1.01f)
        {
            g.drawImage (image, getLocalBounds().toFloat());
        }
        else
        {
            // Comparing images asks whether both share the same pixel data, so the copy is renewed
            // for another image or size, but not for pixels changed in place.
            if (softwareSource != image || softwareCopy.getWidth() != getWidth() || softwareCopy.getHeight() != getHeight())
            {
                softwareSource = image;
                softwareCopy = image.rescaled (juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), juce::Graphics::highResamplingQuality);
                // Opaque pages copy faster without their alpha.
                if (isOpaque())
                    softwareCopy = softwareCopy.convertedToFormat (juce::Image::RGB);
            }
            g.drawImageAt (softwareCopy, 0, 0);
        }
    }
    paintSoftware (g);
}

void GLSubComponent::drawTexture (int viewportWidth, int viewportHeight, bool blend)
{
    GLTexturePool::drawTexture (viewportWidth, viewportHeight, blend);
    for (auto* c : glChildren)
        c->drawTexture (viewportWidth, viewportHeight, true);
}

// Unlike the resource calls below, this isn't passed on: a view whose GL children have geometry
// must override it and call them.
void GLSubComponent::renderGL (float) {}

// An override has to call this too, or the view's textures and its children's resources are not
// made.
void GLSubComponent::createGLResources()
{
    uploadPrimaryTexture();
    uploadAlternateTexture();
    for (auto* c : glChildren)
        c->createGLResources();
}

void GLSubComponent::releaseGLResources()
{
    releaseTextures();
    for (auto* c : glChildren)
        c->releaseGLResources();
}

void GLSubComponent::setGLActive (bool active)
{
    // exchange returns the old state, so this view repaints just on a change, but the children are
    // told every time.
    if (glActive.exchange (active) != active)
        repaint();
    for (auto* c : glChildren)
        c->setGLActive (active);
}

void GLSubComponent::addGLChild (GLSubComponent* child)
{
    glChildren.push_back (child);
    // The owner is still null if this view isn't registered with an OpenGLComponent yet. The list
    // holds plain pointers, so a child has to outlive its use here.
    child->owner = owner;
}

void GLSubComponent::requestFrame()
{
    if (isGLActive() && owner != nullptr)
        owner->requestFrame();
    else
        repaint();
}

//==============================================================================
OpenGLComponent::OpenGLComponent (const juce::Image& image) : GLTexturePool (&context, image)
{
    // Renderer, multisampling and pixel format have to be set before the context is attached.
    context.setRenderer (this);
    context.setMultisamplingEnabled (true);
    // Frames on request: a view asks when its data changed, JUCE when a widget on top repaints.
    context.setContinuousRepainting (false);
    juce::OpenGLPixelFormat format (8, 8, 0, 0);
    format.multisamplingLevel = 4;
    context.setPixelFormat (format);
}

OpenGLComponent::~OpenGLComponent()
{
    if (isContextAttached())
        context.detach();
}

void OpenGLComponent::setSoftwareDriverPolicy (SoftwareDriverPolicy p) noexcept { softwareDriverPolicy.store (p); }
OpenGLComponent::SoftwareDriverPolicy OpenGLComponent::getSoftwareDriverPolicy() noexcept { return softwareDriverPolicy.load(); }

void OpenGLComponent::enableGL()
{
    glActive.store (true);
    for (auto* c : glChildren)
        c->setGLActive (true);
    repaint();
    if (! isContextAttached())
        context.attachTo (*this);
}

void OpenGLComponent::disableGL()
{
    // Attached but its native context not made yet counts too: the attachment would make one later.
    if (isContextAttached())
        context.detach();
    // Cleared after the context is detached, so GL and software painting don't overlap.
    glActive.store (false);
    for (auto* c : glChildren)
        c->setGLActive (false);
    repaint();
}

void OpenGLComponent::addGLChild (GLSubComponent* child)
{
    glChildren.push_back (child);
    child->owner = this;
    // Children added to the view earlier may have a null owner, which is filled in here for one
    // level. Children added later take it from the view itself.
    for (auto* grandChild : child->glChildren)
        grandChild->owner = this;
}

bool OpenGLComponent::waitForContextClosing()
{
    // Gives false if the closing callback hasn't signalled within 200 ms, which bounds the delay
    // at shutdown.
    return contextClosed.wait (200);
}

void OpenGLComponent::requestFrame()
{
    if (isGLActive() && isContextAttached() && isShowing())
        context.triggerRepaint();
}

bool OpenGLComponent::getDriverInfo (GLDriverInfo& out) const
{
    const juce::SpinLock::ScopedLockType l (infoLock);
    out = driverInfo;
    return hasDriverInfo;
}

void OpenGLComponent::paint (juce::Graphics& g)
{
    if (isGLActive())
        return;
    const auto& image = selectedImage();
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat());
}

void OpenGLComponent::newOpenGLContextCreated()
{
    GLDriverInfo info;
    info.vendor = juce::String ((const char*) glGetString (GL_VENDOR));
    info.renderer = juce::String ((const char*) glGetString (GL_RENDERER));
    info.version = juce::String ((const char*) glGetString (GL_VERSION));
    info.glslVersion = juce::OpenGLShaderProgram::getLanguageVersion();
    info.softwareRasteriser = GLDriverInfo::namesSoftwareRasteriser (info.renderer);
    {
        const juce::SpinLock::ScopedLockType l (infoLock);
        driverInfo = info;
        hasDriverInfo = true;
    }
    juce::Logger::writeToLog ("GL: " + info.renderer + ", " + info.version + ", GLSL " + juce::String (info.glslVersion, 2));

    uploadPrimaryTexture();
    uploadAlternateTexture();
    for (auto* c : glChildren)
        c->createGLResources();

    // Detaching waits for the render thread, so doing it from this callback would deadlock; it is
    // posted to the message thread instead. The component may be deleted before the message runs,
    // hence the weak pointer.
    if (info.softwareRasteriser && getSoftwareDriverPolicy() == SoftwareDriverPolicy::paintInSoftware)
    {
        juce::Component::SafePointer<OpenGLComponent> self (this);
        juce::MessageManager::callAsync ([self] {
            if (auto* c = self.getComponent())
                c->switchToSoftware();
        });
    }
}

void OpenGLComponent::switchToSoftware()
{
    // GL may have been switched off while the message was queued.
    if (! isContextAttached())
        return;
    juce::Logger::writeToLog ("GL: the driver draws in software; the effect views paint without OpenGL");
    disableGL();
}

void OpenGLComponent::measureViewport()
{
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    viewportSize[0] = viewport[2];
    viewportSize[1] = viewport[3];
    // Physical pixels per component unit: a 1920-pixel viewport over a width of 1280 gives 1.5.
    // The cast keeps the fraction.
    renderScale.store (getWidth() > 0 ? (double) viewport[2] / getWidth() : 0.0);
}

void OpenGLComponent::renderOpenGL()
{
    measureViewport();
    drawTexture (viewportSize[0], viewportSize[1], false);
    for (auto* c : glChildren)
        c->drawTexture (viewportSize[0], viewportSize[1], true);
    glViewport (0, 0, viewportSize[0], viewportSize[1]);
    // After all pictures, so no child's picture covers another's geometry.
    for (auto* c : glChildren)
        c->renderGL ((float) renderScale.load());
    finishFrame();
}

// Every renderOpenGL has to end with this, or a requested capture doesn't complete and the frame
// isn't counted.
void OpenGLComponent::finishFrame()
{
    if (captureRequested.exchange (false))
    {
        const int w = viewportSize[0], h = viewportSize[1];
        // An empty viewport still yields a 1 x 1 image and a signal, so a waiting caller is
        // released.
        juce::Image frame (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
        if (w > 0 && h > 0)
        {
            std::vector<juce::uint8> rows ((size_t) w * (size_t) h * 4);
            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            glReadPixels (0, 0, w, h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, rows.data());
            const juce::Image::BitmapData data (frame, juce::Image::BitmapData::writeOnly);
            // glReadPixels delivers the bottom row first: with h = 3, image row 0 comes from row
            // 2.
            for (int y = 0; y < h; ++y)
                std::memcpy (data.getLinePointer (y), rows.data() + (size_t) (h - 1 - y) * (size_t) w * 4, (size_t) w * 4);
        }
        capturedFrame = frame;
        frameCaptured.signal();
    }
    framesRendered.fetch_add (1);
}

void OpenGLComponent::captureNextFrame()
{
    // Reset first, so a signal left from an earlier capture can't end the wait. Without an
    // attached context the request stays pending until a frame is rendered.
    frameCaptured.reset();
    captureRequested.store (true);
    if (isContextAttached())
        context.triggerRepaint();
}

juce::Image OpenGLComponent::takeCapturedFrame()
{
    // Moves the image out, so a second call returns an invalid one until the next capture.
    return std::move (capturedFrame);
}

// Runs on the render thread with the context still current, which release needs to delete
// anything. The signal comes last, after the textures and the children's resources are freed.
void OpenGLComponent::openGLContextClosing()
{
    releaseTextures();
    for (auto* c : glChildren)
        c->releaseGLResources();
    contextClosed.signal();
}

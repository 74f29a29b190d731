#pragma once

// The effect pages' OpenGL layer. An OpenGLComponent owns one context and draws, in its render thread, its
// background texture and the views registered as its GL children (GLSubComponent), each a background
// texture and its own geometry; the ordinary widgets on top are painted by JUCE and composited over the
// frame. Without OpenGL (the user's setting, before the context is attached, or on a driver that draws in
// software, where JUCE's renderer is the faster one) every view paints the same picture with juce::Graphics.
//
// Frames are drawn on request only: a view asks for one when its data changed (requestFrame), and JUCE asks
// for one when a widget on top repaints; an idle page draws nothing.
//
// Threads: construction, images, enableGL/disableGL, paint and destruction on the message thread; every GL
// object is created, drawn and deleted on the context's render thread with the context current. The only
// hand-over between the two is `contextClosed`, signalled when the render thread has released everything.

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <vector>

/** An image kept as premultiplied ARGB words, bottom row first, so that it is converted once on the message
    thread and uploaded on the GL thread (again for each new context). */
class GLImageTexture
{
public:
    GLImageTexture() = default;
    ~GLImageTexture();

    /** Converts the image (ARGB copied, RGB made opaque, single channel repeated into all four bytes; any
        other format leaves the copy unfilled). No GL call; any thread. */
    void loadImage (const juce::Image& image);
    /** GL thread: creates or rebinds the texture and uploads the copy. */
    void upload();
    void bind() const;
    void unbind() const;
    /** Deletes the texture when the current context is the one that made it; otherwise nothing. */
    void release();

    bool hasPixels() const noexcept { return ! pixels.empty(); }
    juce::uint32 pixelAt (int x, int rowFromBottom) const noexcept { return pixels[(size_t) (rowFromBottom * imageWidth + x)]; }

    juce::uint32 textureID = 0;
    int width = 0, height = 0;
    int imageWidth = 0, imageHeight = 0;
    juce::OpenGLContext* ownerContext = nullptr;

private:
    std::vector<juce::uint32> pixels;

    JUCE_DECLARE_NON_COPYABLE (GLImageTexture)
};

/** Draws the texture bound to unit 0 through the target rectangle; the texture bounds are stretched over the
    whole viewport, so the target only clips. Nothing without shaders or with an empty viewport. GL thread. */
void drawOverlayTexture (juce::OpenGLContext& context, juce::Rectangle<int> target, juce::Rectangle<int> textureBounds,
                         int viewportWidth, int viewportHeight, int textureWidth, int textureHeight, bool blend);

/** What the render thread found of the driver when the context was made. */
struct GLDriverInfo
{
    juce::String vendor, renderer, version;
    double glslVersion = 0.0;
    /** Mesa's llvmpipe, softpipe or swrast: every pixel is drawn by the CPU. */
    bool softwareRasteriser = false;

    static bool namesSoftwareRasteriser (const juce::String& renderer);
};

/** Up to two background images (primary, alternate) as textures, the selected one drawn over the viewport. */
class GLTexturePool
{
public:
    GLTexturePool (juce::OpenGLContext* context, const juce::Image& image);
    virtual ~GLTexturePool();

    virtual void uploadPrimaryTexture();
    virtual void uploadAlternateTexture();
    /** GL thread. */
    virtual void drawTexture (int viewportWidth, int viewportHeight, bool blend);
    /** Converts the image now; the texture reaches the GPU with the next context creation. Message thread. */
    virtual void setAlternateImage (const juce::Image& image);
    virtual void setUseAlternate (bool shouldUseAlternate);

    /** The image the software path paints: the alternate one when selected (none when there is none). */
    const juce::Image& selectedImage() const noexcept { return useAlternate ? alternateImage : primaryImage; }

    struct Slot
    {
        juce::Image image;
        GLImageTexture texture;
    };

    juce::Image primaryImage, alternateImage;
    juce::OpenGLContext* glContext;
    bool useAlternate = false;
    Slot primarySlot, alternateSlot;

protected:
    void releaseTextures();

private:
    JUCE_DECLARE_NON_COPYABLE (GLTexturePool)
};

class OpenGLComponent;

/** A view drawn in the context of the OpenGLComponent that registered it. */
class GLSubComponent : public juce::Component,
                       public GLTexturePool
{
public:
    GLSubComponent (juce::OpenGLContext* parentContext, const juce::Image& image);

    /** The background in software while GL is off, then the view's own software drawing. */
    void paint (juce::Graphics&) override;
    void drawTexture (int viewportWidth, int viewportHeight, bool blend) override;

    /** The view's own GL drawing after the backgrounds, in window pixels times `scale`. GL thread. */
    virtual void renderGL (float scale);
    virtual void releaseGLResources();
    virtual void createGLResources();
    /** What the view draws over its background without GL; the GL path draws the same in renderGL. */
    virtual void paintSoftware (juce::Graphics&) {}

    void setGLActive (bool active);
    bool isGLActive() const noexcept { return glActive.load (std::memory_order_relaxed); }
    void addGLChild (GLSubComponent* child);

    /** Asks the owning context for a frame when GL draws this view, else repaints it. Message thread. */
    void requestFrame();

    std::vector<GLSubComponent*> glChildren;
    OpenGLComponent* owner = nullptr;

private:
    std::atomic<bool> glActive { false };
    juce::Image softwareSource, softwareCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GLSubComponent)
};

class OpenGLComponent : public juce::Component,
                        public juce::OpenGLRenderer,
                        public GLTexturePool
{
public:
    explicit OpenGLComponent (const juce::Image& image);
    ~OpenGLComponent() override;

    /** Sets the GL-active flags and attaches the context (once). Message thread. */
    virtual void enableGL();
    /** Detaches the context when attached and clears the flags. Message thread. */
    virtual void disableGL();

    void addGLChild (GLSubComponent* child);
    /** Waits at most 200 ms for the render thread to have released everything. */
    bool waitForContextClosing();

    void paint (juce::Graphics&) override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** A frame when the context is attached and drawing (a view's data changed). Message thread. */
    void requestFrame();

    bool isGLActive() const noexcept { return glActive.load (std::memory_order_relaxed); }
    /** Attached to this component, whether or not its native context exists yet. */
    bool isContextAttached() const noexcept { return context.getTargetComponent() != nullptr; }
    /** GL frames drawn since construction. Any thread. */
    int getFramesRendered() const noexcept { return framesRendered.load(); }
    /** The driver as the last context found it, once one was made. Message thread. */
    bool getDriverInfo (GLDriverInfo& out) const;

    /** What a context on a software rasteriser does: paint in software (JUCE's renderer, measured faster on
        Mesa's llvmpipe for these views) or keep drawing through GL (tests and the benchmark). */
    enum class SoftwareDriverPolicy
    {
        paintInSoftware,
        keepGL
    };
    static void setSoftwareDriverPolicy (SoftwareDriverPolicy) noexcept;
    static SoftwareDriverPolicy getSoftwareDriverPolicy() noexcept;

    /** The next GL frame is read back into an image (bottom-up rows turned upright); the render thread
        signals `frameCaptured` when it is there. For tests and the benchmark. */
    void captureNextFrame();
    juce::Image takeCapturedFrame();
    juce::WaitableEvent frameCaptured;

    std::atomic<double> renderScale { 0.0 };
    juce::OpenGLContext context;
    int viewportSize[2] = { 0, 0 };
    std::vector<GLSubComponent*> glChildren;
    juce::WaitableEvent contextClosed;

protected:
    /** Step 1 of every frame: reads the viewport and the render scale. GL thread. */
    void measureViewport();
    /** After a subclass's frame: the capture, the count. GL thread. */
    void finishFrame();

private:
    void switchToSoftware();

    std::atomic<bool> glActive { false };
    std::atomic<int> framesRendered { 0 };
    std::atomic<bool> captureRequested { false };
    juce::Image capturedFrame;
    mutable juce::SpinLock infoLock;
    GLDriverInfo driverInfo;
    bool hasDriverInfo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLComponent)
};

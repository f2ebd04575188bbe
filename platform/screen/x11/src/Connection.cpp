#include "Connection.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

namespace screen::x11 {
namespace {

// Errors of requests on windows that another client (a window manager) has
// just destroyed or reparented are expected; the default handler would end
// the process. The last code is kept for the MIT-SHM probe.
int g_lastError = 0;
int IgnoreError(Display*, XErrorEvent* e) {
    g_lastError = e->error_code;
    return 0;
}

// The server is gone: nothing more can be shown and no input will come. Xlib
// cannot go on after this handler; it ends the process at once, with one line.
int LostServer(Display*) {
    static const char message[] = "Tarvik: the X display closed the connection; ending\n";
    [[maybe_unused]] ssize_t n = ::write(2, message, sizeof message - 1);
    ::_exit(1);
}

} // namespace

std::unique_ptr<Connection> Connection::Open(const char* name, std::string* error) {
    std::unique_ptr<Connection> c(new Connection);
    c->dpy = XOpenDisplay(name);
    if (!c->dpy) {
        if (error) {
            const char* shown = name ? name : std::getenv("DISPLAY");
            *error = shown && *shown ? std::string("cannot open the X display ") + shown
                                     : std::string("no X display (DISPLAY is not set)");
        }
        return nullptr;
    }
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(LostServer);
    c->screen = DefaultScreen(c->dpy);
    c->root = RootWindow(c->dpy, c->screen);
    c->defaultVisual = DefaultVisual(c->dpy, c->screen);
    c->defaultDepth = DefaultDepth(c->dpy, c->screen);
    c->defaultFormat = c->FormatOf(c->defaultVisual, c->defaultDepth);
    int shapeEvent = 0, shapeError = 0;
    if (!XShapeQueryExtension(c->dpy, &shapeEvent, &shapeError) || !c->FindArgbVisual()) {
        if (error)
            *error = "the X display has no 32-bit ARGB visual or no shape extension";
        return nullptr;
    }
    c->InternAtoms();
    c->ProbeShm();
    int unused = 0;
    c->haveRandr = XRRQueryExtension(c->dpy, &c->randrEvent, &unused);
    c->haveFixes = XFixesQueryExtension(c->dpy, &c->fixesEvent, &unused);
    c->xwayland = c->IsXwayland();
    return c;
}

// Xwayland names its outputs XWAYLAND<n>; its XWAYLAND extension is not
// offered to every client.
bool Connection::IsXwayland() const {
    int opcode = 0, unused = 0;
    if (XQueryExtension(dpy, "XWAYLAND", &opcode, &unused, &unused))
        return true;
    if (!haveRandr)
        return false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
    if (!resources)
        return false;
    bool found = false;
    for (int i = 0; i < resources->noutput && !found; ++i)
        if (XRROutputInfo* info = XRRGetOutputInfo(dpy, resources, resources->outputs[i])) {
            found = std::string_view(info->name, static_cast<std::size_t>(info->nameLen))
                        .starts_with("XWAYLAND");
            XRRFreeOutputInfo(info);
        }
    XRRFreeScreenResources(resources);
    return found;
}

Connection::~Connection() {
    if (!dpy)
        return;
    if (argbColormap)
        XFreeColormap(dpy, argbColormap);
    XCloseDisplay(dpy);
}

void Connection::InternAtoms() {
    const std::string cm = "_NET_WM_CM_S" + std::to_string(screen);
    const struct {
        const char* name;
        Atom* atom;
    } table[] = {
        {"WM_PROTOCOLS", &atoms.wmProtocols},
        {"WM_DELETE_WINDOW", &atoms.wmDeleteWindow},
        {"_NET_WM_NAME", &atoms.netWmName},
        {"_NET_WM_PID", &atoms.netWmPid},
        {"_NET_WM_STATE", &atoms.netWmState},
        {"_NET_WM_STATE_BELOW", &atoms.netWmStateBelow},
        {"_NET_WM_STATE_SKIP_TASKBAR", &atoms.netWmStateSkipTaskbar},
        {"_NET_WM_STATE_SKIP_PAGER", &atoms.netWmStateSkipPager},
        {"_NET_WM_DESKTOP", &atoms.netWmDesktop},
        {"_NET_WM_WINDOW_TYPE", &atoms.netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &atoms.netWmWindowTypeDialog},
        {"_NET_ACTIVE_WINDOW", &atoms.netActiveWindow},
        {"_NET_SUPPORTING_WM_CHECK", &atoms.netSupportingWmCheck},
        {"_NET_SUPPORTED", &atoms.netSupported},
        {"_NET_WM_MOVERESIZE", &atoms.netWmMoveresize},
        {cm.c_str(), &atoms.netWmCm},
        {"UTF8_STRING", &atoms.utf8String},
        {"_MOTIF_WM_HINTS", &atoms.motifWmHints},
        {"_XROOTPMAP_ID", &atoms.xrootpmapId},
        {"ESETROOT_PMAP_ID", &atoms.esetrootPmapId},
    };
    constexpr int n = static_cast<int>(sizeof table / sizeof table[0]);
    char* names[n];
    Atom values[n];
    for (int i = 0; i < n; ++i)
        names[i] = const_cast<char*>(table[i].name);
    // One round trip for all of them.
    if (XInternAtoms(dpy, names, n, False, values))
        for (int i = 0; i < n; ++i)
            *table[i].atom = values[i];
}

raster::VisualFormat Connection::FormatOf(Visual* visual, int depth) const {
    raster::VisualFormat f;
    f.depth = depth;
    f.redMask = static_cast<std::uint32_t>(visual->red_mask);
    f.greenMask = static_cast<std::uint32_t>(visual->green_mask);
    f.blueMask = static_cast<std::uint32_t>(visual->blue_mask);
    f.alphaMask = 0;
    f.msbFirst = ImageByteOrder(dpy) == MSBFirst;
    f.bitsPerPixel = depth > 16 ? 32 : 16;
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(dpy, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth)
                f.bitsPerPixel = formats[i].bits_per_pixel;
        XFree(formats);
    }
    if (depth == 32) {
        // Whatever the colour masks leave of the word is alpha.
        const std::uint32_t rest = ~(f.redMask | f.greenMask | f.blueMask);
        f.alphaMask = rest;
    }
    return f;
}

bool Connection::FindArgbVisual() {
    XVisualInfo templ{};
    templ.screen = screen;
    templ.depth = 32;
    templ.c_class = TrueColor;
    int count = 0;
    XVisualInfo* infos =
        XGetVisualInfo(dpy, VisualScreenMask | VisualDepthMask | VisualClassMask, &templ, &count);
    for (int i = 0; i < count && !argbVisual; ++i) {
        // The visual whose render format has an alpha mask.
        XRenderPictFormat* format = XRenderFindVisualFormat(dpy, infos[i].visual);
        if (format && format->type == PictTypeDirect && format->direct.alphaMask)
            argbVisual = infos[i].visual;
    }
    if (infos)
        XFree(infos);
    if (!argbVisual)
        return false;
    argbColormap = XCreateColormap(dpy, root, argbVisual, AllocNone);
    argbFormat = FormatOf(argbVisual, 32);
    return true;
}

// MIT-SHM only works when the server shares this machine's memory: try one
// attach and see whether the server took it.
void Connection::ProbeShm() {
    if (!XShmQueryExtension(dpy))
        return;
    XShmSegmentInfo info{};
    info.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (info.shmid < 0)
        return;
    info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (info.shmaddr == reinterpret_cast<char*>(-1))
        return;
    info.readOnly = True;
    g_lastError = 0;
    if (XShmAttach(dpy, &info)) {
        XSync(dpy, False);
        haveShm = g_lastError == 0;
        XShmDetach(dpy, &info);
        XSync(dpy, False);
    }
    shmdt(info.shmaddr);
    if (haveShm)
        shmCompletion = XShmGetEventBase(dpy) + ShmCompletion;
}

void Connection::Flush() {
    if (XNextRequest(dpy) == m_flushedAt)
        return;
    // XFlush also reads: what XCB took in while writing only reaches Xlib's
    // queue (where ProcessEvents looks) that way.
    XFlush(dpy);
    m_flushedAt = XNextRequest(dpy);
}

bool Connection::Composited() const {
    return XGetSelectionOwner(dpy, atoms.netWmCm) != 0;
}

bool Connection::ManagerSupports(Atom hint) const {
    // The atoms of a property of the root, empty when there is none.
    const auto longs = [this](Atom property, Atom type) {
        std::vector<long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, root, property, 0, 1024, False, type, &actual, &format, &count,
                               &after, &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data)
            XFree(data);
        return out;
    };
    // A manager that went leaves its list behind, but not its check window.
    if (longs(atoms.netSupportingWmCheck, XA_WINDOW).empty())
        return false;
    const auto hints = longs(atoms.netSupported, XA_ATOM);
    return std::find(hints.begin(), hints.end(), static_cast<long>(hint)) != hints.end();
}

} // namespace screen::x11

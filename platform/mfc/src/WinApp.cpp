#include "ThreadState.h"

#include <atomic>
#include <mfc/WinApp.h>
#include <mfc/Wnd.h>
#include <string_view>
#include <win32/Kernel.h>
#include <win32/Screen.h>
#include <win32/Signals.h>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

namespace {

// Set once, by the application object's constructor before main, and read
// from any thread after.
std::atomic<CWinApp*> g_app{nullptr};
std::atomic<HINSTANCE> g_resourceHandle{nullptr};

constexpr UINT kOkCancel = 0x1;
constexpr UINT kYesNoCancel = 0x3;
constexpr UINT kYesNo = 0x4;

CString NameFromExecutable() {
    wchar_t path[4096]{};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, 4096);
    CString name(path, static_cast<int>(n));
    const int slash = name.ReverseFind(L'/');
    name = name.Mid(slash + 1);
    if (const int dot = name.ReverseFind(L'.'); dot > 0)
        name = name.Left(dot);
    return name;
}

// The session asked the program to end: close the main window as its user
// would, so that its teardown runs. Message boxes over it are answered first,
// or the close would wait for someone to click OK.
void CloseMainWindow() {
    CWinApp* app = AfxGetApp();
    HWND main = app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
    if (!main || !::IsWindow(main)) {
        ::PostQuitMessage(0);
        return;
    }
    const DWORD thread = ::GetWindowThreadProcessId(main, nullptr);
    for (HWND hwnd : win32::TopLevelWindowsBottomUp()) {
        wchar_t cls[16]{};
        if (hwnd != main && ::GetWindowThreadProcessId(hwnd, nullptr) == thread &&
            ::GetClassNameW(hwnd, cls, 16) && std::wstring_view(cls) == L"#32770")
            ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    ::PostMessageW(main, WM_CLOSE, 0, 0);
}

} // namespace

CWinApp::CWinApp(LPCWSTR lpszAppName)
    : m_hInstance(::GetModuleHandleW(nullptr)),
      m_strAppName(lpszAppName ? CString(lpszAppName) : NameFromExecutable()) {
    m_pszAppName = m_strAppName;
    CWinApp* expected = nullptr;
    g_app.compare_exchange_strong(expected, this);
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    g_app.compare_exchange_strong(self, nullptr);
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::ExitInstance() {
    return 0;
}

void CWinApp::SetRegistryKey(LPCWSTR) {}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() {
    return g_app.load();
}

LPCWSTR AfxGetAppName() {
    CWinApp* app = AfxGetApp();
    return app && app->m_pszAppName ? app->m_pszAppName : L"";
}

HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app && app->m_hInstance ? app->m_hInstance : ::GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
    HINSTANCE h = g_resourceHandle.load();
    return h ? h : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource) {
    g_resourceHandle.store(hInstResource);
}

HINSTANCE AfxFindResourceHandle(LPCWSTR lpszName, LPCWSTR lpszType) {
    HINSTANCE current = AfxGetResourceHandle();
    if (::FindResourceW(current, lpszName, lpszType))
        return current;
    return AfxGetInstanceHandle();
}

void AfxEnableControlContainer() {}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT) {
    HWND owner = nullptr;
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
        owner = app->m_pMainWnd->GetSafeHwnd();
    if (owner && !::IsWindow(owner))
        owner = nullptr;
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
        case MB_OK:
        case kOkCancel:
            nType |= MB_ICONEXCLAMATION;
            break;
        case kYesNo:
        case kYesNoCancel:
            nType |= MB_ICONQUESTION;
            break;
        default:
            break;
        }
    }
    return ::MessageBoxW(owner, lpszText, AfxGetAppName(), nType);
}

int AfxWinMain() {
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    if (!app->m_hInstance)
        app->m_hInstance = ::GetModuleHandleW(nullptr);
    const auto watch = win32::WatchTerminationSignals(&CloseMainWindow);
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

// The rows of the push button's table (Controls.cpp) and of the message
// box's (MessageBox.cpp), each driven as a user or the system would: input
// through the headless screen, messages from other windows and threads.

#include <Watchdog.h>
#include <atomic>
#include <gtest/gtest.h>
#include <screen/HeadlessScreen.h>
#include <string>
#include <vector>
#include <win32/Kernel.h>
#include <win32/User.h>

namespace {

constexpr int kButtonId = 101;
std::vector<int> g_clicks; // ids of BN_CLICKED the parent heard

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        g_clicks.push_back(LOWORD(wParam));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

enum class State { Up, Held, Down, Out };
enum class Input { Press, MoveIn, MoveOut, ReleaseIn, ReleaseOut, CaptureLost, Push, Unpush };

struct Row {
    State from;
    Input input;
    State to;
    bool capture; // the button holds the mouse afterwards
    bool repaint;
    bool click;
};

// Every pair of state and input. In each start state the button holds the
// mouse, so that every input reaches it wherever the pointer is.
// clang-format off
constexpr Row kRows[] = {
    // from        input               to           capture  repaint  click
    {State::Up,    Input::Press,       State::Down, true,    true,    false},
    {State::Up,    Input::MoveIn,      State::Up,   true,    false,   false},
    {State::Up,    Input::MoveOut,     State::Up,   true,    false,   false},
    {State::Up,    Input::ReleaseIn,   State::Up,   false,   true,    false},
    {State::Up,    Input::ReleaseOut,  State::Up,   false,   true,    false},
    {State::Up,    Input::CaptureLost, State::Up,   false,   false,   false},
    {State::Up,    Input::Push,        State::Held, true,    true,    false},
    {State::Up,    Input::Unpush,      State::Up,   true,    true,    false},
    {State::Held,  Input::Press,       State::Down, true,    true,    false},
    {State::Held,  Input::MoveIn,      State::Held, true,    false,   false},
    {State::Held,  Input::MoveOut,     State::Held, true,    false,   false},
    {State::Held,  Input::ReleaseIn,   State::Up,   false,   true,    false},
    {State::Held,  Input::ReleaseOut,  State::Up,   false,   true,    false},
    {State::Held,  Input::CaptureLost, State::Up,   false,   true,    false},
    {State::Held,  Input::Push,        State::Held, true,    true,    false},
    {State::Held,  Input::Unpush,      State::Up,   true,    true,    false},
    {State::Down,  Input::Press,       State::Down, true,    true,    false},
    {State::Down,  Input::MoveIn,      State::Down, true,    false,   false},
    {State::Down,  Input::MoveOut,     State::Out,  true,    true,    false},
    {State::Down,  Input::ReleaseIn,   State::Up,   false,   true,    true},
    {State::Down,  Input::ReleaseOut,  State::Up,   false,   true,    false},
    {State::Down,  Input::CaptureLost, State::Up,   false,   true,    false},
    {State::Down,  Input::Push,        State::Down, true,    true,    false},
    {State::Down,  Input::Unpush,      State::Out,  true,    true,    false},
    {State::Out,   Input::Press,       State::Down, true,    true,    false},
    {State::Out,   Input::MoveIn,      State::Down, true,    true,    false},
    {State::Out,   Input::MoveOut,     State::Out,  true,    false,   false},
    {State::Out,   Input::ReleaseIn,   State::Up,   false,   true,    true},
    {State::Out,   Input::ReleaseOut,  State::Up,   false,   true,    false},
    {State::Out,   Input::CaptureLost, State::Up,   false,   true,    false},
    {State::Out,   Input::Push,        State::Down, true,    true,    false},
    {State::Out,   Input::Unpush,      State::Out,  true,    true,    false},
};
// clang-format on

std::string Name(const Row& r) {
    static const char* const states[] = {"Up", "Held", "Down", "Out"};
    static const char* const inputs[] = {"Press",      "MoveIn",      "MoveOut", "ReleaseIn",
                                         "ReleaseOut", "CaptureLost", "Push",    "Unpush"};
    return std::string(states[static_cast<int>(r.from)]) + " + " +
           inputs[static_cast<int>(r.input)];
}

class ButtonTable : public ::testing::Test {
protected:
    screen::HeadlessScreen screen{400, 300};
    testing_support::Watchdog watchdog;
    HWND parent = nullptr;
    HWND button = nullptr;
    POINT in{}, in2{}, out{}; // screen points over and off the button

    void SetUp() override {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = L"ButtonTableParent";
        RegisterClassExW(&wc);
    }
    void TearDown() override { UnregisterClassW(L"ButtonTableParent", nullptr); }

    void Make() {
        g_clicks.clear();
        parent = CreateWindowExW(0, L"ButtonTableParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                 100, nullptr, nullptr, nullptr, nullptr);
        CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 20, 80, 30,
                        parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kButtonId)), nullptr,
                        nullptr);
        button = GetDlgItem(parent, kButtonId);
        ASSERT_NE(button, nullptr);
        RECT r{};
        GetWindowRect(button, &r);
        in = {r.left + 5, r.top + 5};
        in2 = {r.left + 40, r.top + 15};
        out = {r.right + 30, r.bottom + 20};
        Drain();
    }
    static void Drain() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    // Delivers the mouse input only: a paint it asks for stays pending.
    static void DeliverMouse() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_LBUTTONUP, PM_REMOVE))
            DispatchMessageW(&msg);
    }

    void Enter(State s) {
        switch (s) {
        case State::Up:
            break;
        case State::Held:
            SendMessageW(button, BM_SETSTATE, TRUE, 0);
            break;
        case State::Down:
            screen.PressLeft(in.x, in.y);
            break;
        case State::Out:
            screen.PressLeft(in.x, in.y);
            screen.MoveMouse(out.x, out.y);
            break;
        }
        Drain();
        if (GetCapture() != button)
            SetCapture(button);
        ValidateRect(button, nullptr);
        g_clicks.clear();
    }

    void Apply(Input input) {
        switch (input) {
        case Input::Press:
            screen.PressLeft(in.x, in.y);
            break;
        case Input::MoveIn:
            screen.MoveMouse(in2.x, in2.y);
            break;
        case Input::MoveOut:
            screen.MoveMouse(out.x, out.y);
            break;
        case Input::ReleaseIn:
            screen.ReleaseLeft(in2.x, in2.y);
            break;
        case Input::ReleaseOut:
            screen.ReleaseLeft(out.x, out.y);
            break;
        case Input::CaptureLost:
            SetCapture(parent); // another window takes the mouse
            break;
        case Input::Push:
            SendMessageW(button, BM_SETSTATE, TRUE, 0);
            break;
        case Input::Unpush:
            SendMessageW(button, BM_SETSTATE, FALSE, 0);
            break;
        }
        DeliverMouse();
    }

    // Whether a release over the button would click it: the press is being
    // followed. Up and Out look alike, as do Held and Down, until then.
    bool Following() {
        g_clicks.clear();
        if (GetCapture() != button)
            SetCapture(button);
        screen.ReleaseLeft(in.x, in.y);
        DeliverMouse();
        return !g_clicks.empty();
    }
};

TEST_F(ButtonTable, EveryRowByInput) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(Name(row));
        Make();
        Enter(row.from);
        Apply(row.input);

        EXPECT_EQ(GetCapture() == button, row.capture);
        RECT dirty{};
        EXPECT_EQ(GetUpdateRect(button, &dirty, FALSE) != FALSE, row.repaint);
        EXPECT_EQ(g_clicks, row.click ? std::vector<int>{kButtonId} : std::vector<int>{});
        const bool pushed = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        EXPECT_EQ(pushed, row.to == State::Held || row.to == State::Down);
        EXPECT_EQ(Following(), row.to == State::Down || row.to == State::Out);

        ReleaseCapture();
        DestroyWindow(parent);
        Drain();
    }
}

// The message box runs on a thread of its own, owned by a hidden window of
// that thread; the test plays the user and the rest of the program.

constexpr UINT kQuitLater = WM_APP + 1;   // the owner asks its thread to quit
constexpr UINT kDestroySelf = WM_APP + 2; // the owner goes, its box with it
constexpr int kQuitCode = 7;
constexpr DWORD kStopCode = 77;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kQuitLater) {
        PostQuitMessage(kQuitCode);
        return 0;
    }
    if (msg == kDestroySelf) {
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

struct BoxRun {
    HWND owner = nullptr;
    std::atomic<bool> returned{false};
    int result = -1;
    bool ownerAlive = false;
    bool ownerEnabled = false;
    bool quitAgain = false; // WM_QUIT with its code waits in the queue after
};

DWORD WINAPI ShowBox(LPVOID param) {
    auto* run = static_cast<BoxRun*>(param);
    run->owner = CreateWindowExW(0, L"BoxOwner", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    run->result = MessageBoxW(run->owner, L"Load failed.", L"Tarvik", MB_OK);
    run->ownerAlive = IsWindow(run->owner) != FALSE;
    run->ownerEnabled = IsWindowEnabled(run->owner) != FALSE;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) {
            run->quitAgain = msg.wParam == static_cast<WPARAM>(kQuitCode);
            break;
        }
    if (run->ownerAlive)
        DestroyWindow(run->owner);
    run->returned = true;
    return 0;
}

enum class Way {
    Enter,
    Space,
    ClickOk,
    Answer,
    Escape,
    Close,
    OtherThenAnswer,
    Quit,
    OwnerGone,
    Stop
};

struct BoxRow {
    const char* name;
    Way way;
    bool returns; // with IDOK; else the thread ends inside the box
    bool quitAgain;
};

// clang-format off
constexpr BoxRow kBoxRows[] = {
    // way                          drives                 returns  quitAgain
    // Showing → Ended → Gone
    {"Enter",                       Way::Enter,            true,    false},
    {"Space on OK",                 Way::Space,            true,    false},
    {"a click on OK",               Way::ClickOk,          true,    false},
    {"the screen's answer",         Way::Answer,           true,    false},
    {"Escape",                      Way::Escape,           true,    false},
    {"close",                       Way::Close,            true,    false},
    // Showing → Showing, then answered
    {"a send from another thread",  Way::OtherThenAnswer,  true,    false},
    // Showing → Gone
    {"WM_QUIT",                     Way::Quit,             true,    true},
    {"the owner destroyed",         Way::OwnerGone,        true,    false},
    {"a stop of its thread",        Way::Stop,             false,   false},
};
// clang-format on

TEST(MessageBoxTable, EveryRowEndsTheBoxAsItSays) {
    testing_support::Watchdog watchdog;
    screen::HeadlessScreen screen;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"BoxOwner";
    RegisterClassExW(&wc);

    std::size_t shown = 0;
    for (const BoxRow& row : kBoxRows) {
        SCOPED_TRACE(row.name);
        BoxRun run;
        HANDLE thread = CreateThread(nullptr, 0, ShowBox, &run, 0, nullptr);
        ASSERT_TRUE(screen.WaitForMessageBoxes(++shown, 20000));
        const HWND box = screen.MessageBoxes().back().box;
        EXPECT_FALSE(IsWindowEnabled(run.owner)); // while it shows

        switch (row.way) {
        case Way::Enter:
            screen.Key(VK_RETURN);
            break;
        case Way::Space:
            screen.Key(VK_SPACE);
            break;
        case Way::ClickOk: {
            RECT r{};
            GetWindowRect(GetDlgItem(box, IDOK), &r);
            screen.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            break;
        }
        case Way::Answer:
            screen.AnswerMessageBox(box);
            break;
        case Way::Escape:
            screen.Key(VK_ESCAPE);
            break;
        case Way::Close:
            PostMessageW(box, WM_CLOSE, 0, 0);
            break;
        case Way::OtherThenAnswer: {
            // Answered inside the box's loop, which goes on.
            EXPECT_TRUE(SetWindowTextW(run.owner, L"written"));
            wchar_t text[16]{};
            GetWindowTextW(run.owner, text, 16);
            EXPECT_STREQ(text, L"written");
            EXPECT_TRUE(IsWindow(box));
            EXPECT_FALSE(run.returned);
            screen.AnswerMessageBox(box);
            break;
        }
        case Way::Quit:
            PostMessageW(run.owner, kQuitLater, 0, 0);
            break;
        case Way::OwnerGone:
            PostMessageW(run.owner, kDestroySelf, 0, 0);
            break;
        case Way::Stop:
            EXPECT_TRUE(TerminateThread(thread, kStopCode));
            break;
        }

        ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
        DWORD code = STILL_ACTIVE;
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        EXPECT_FALSE(IsWindow(box));
        EXPECT_EQ(run.returned, row.returns);
        if (row.returns) {
            EXPECT_EQ(code, 0u);
            EXPECT_EQ(run.result, IDOK);
            EXPECT_EQ(run.quitAgain, row.quitAgain);
            EXPECT_EQ(run.ownerAlive, row.way != Way::OwnerGone);
            if (run.ownerAlive) {
                EXPECT_TRUE(run.ownerEnabled);
            }
        } else {
            EXPECT_EQ(code, kStopCode);
            // The stopped thread's owner stays behind, usable again.
            EXPECT_TRUE(IsWindowEnabled(run.owner));
        }
    }
    UnregisterClassW(L"BoxOwner", nullptr);
}

} // namespace

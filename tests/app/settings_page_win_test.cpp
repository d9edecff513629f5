// The settings page in process, over an owner window that logs the page's
// messages and, like the main window, applies the stored controller choice
// when the page closes. Keys go through preferences_route as the main loop
// sends them; the controller is the stand-in SDL2.dll; the timer ticks are
// sent by hand; the wave devices are the recording fake's.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>
#include "app/choice.h"
#include "app/input.h"
#include "app/paths.h"
#include "app/settings_page.h"
#include "tests/app/fake_sdl_host.h"
#include "tests/app/paint_probe.h"
#include "tests/app/wave_fake.h"

namespace {

// Owner messages in the order they arrive; the owner procedure is a plain callback, so the log has
// to live at file scope.
std::vector<UINT> s_messages;
// The record the page edits; it is reset to the defaults in SetUp and is written only when the
// page applies.
cfg_state s_target;

// On PAGE_CLOSED the owner re-applies the stored controller choice; input_update comes last, so
// input_name already reports the restored device when the test reads it.
LRESULT CALLBACK owner_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == PAGE_APPLIED || msg == PAGE_CLOSED) {
        s_messages.push_back(msg);
        if (msg == PAGE_CLOSED) {
            input_select(s_target.device);
            input_configure(s_target.buttons);
            input_set_deadzone(s_target.deadzone);
            input_update();
        }
        return 0;
    }
    // All other messages get the default handling, so the owner behaves as a plain popup.
    return DefWindowProcW(w, msg, wp, lp);
}

std::vector<std::wstring> s_opened;
// SetUp puts this in place of preferences_shell_open, so a link click only records its target and
// nothing is launched.
void record_open(HWND, const wchar_t* target) { s_opened.push_back(target); }

// Two game controllers; raw buttons are the game-controller buttons of the
// same number (A 0, B 1, X 2, Y 3, d-pad 11..14).
const char* const TWO_PADS = "device 1 6 21 0 path-a Pad A\ndevice 1 6 21 0 path-b Pad B\n";
// Raw button numbers used with the fake's script; pressing RAW_X closes the page in the tests
// below.
enum { RAW_A = 0, RAW_X = 2, RAW_RIGHT = 14, RAW_LEFT = 13, RAW_DOWN = 12 };

class Page : public ::testing::Test {
protected:
    HWND owner = nullptr;

    static void SetUpTestSuite()
    {
        // The choice control's window class has to be registered before any page is created, since
        // the page builds its choices from it.
        choice_register(GetModuleHandleW(nullptr));
        WNDCLASSW c = {};
        c.lpfnWndProc = owner_proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"PageTestOwner";
        RegisterClassW(&c);
    }
    // The main window registers the choice class once per run; so does each suite.
    static void TearDownTestSuite() { UnregisterClassW(CHOICE_CLASS, GetModuleHandleW(nullptr)); }
    // The fakes are installed before input_init, which has to see the scripted pads; the wave fake
    // lists two devices of the same name on purpose, for the audio tab test.
    void SetUp() override
    {
        wave_fake_install();
        fake.devices = {u"Alto-falantes", u"Fones USB", u"Fones USB"};
        fake_sdl_install(fake_dll::complete);
        fake_sdl_script(TWO_PADS);
        ASSERT_TRUE(input_init());
        input_select(nullptr);  // the preference outlives a stop of SDL input
        // With no device selected, the update picks the automatic choice, which makes Pad A the
        // current controller at the start of each test.
        input_update();
        preferences_defaults(&s_target);
        s_messages.clear();
        s_opened.clear();
        // Each test starts with an empty message log and an empty list of opened links.
        preferences_shell_open = record_open;
        // A popup's client area is its whole size: the design space 1:1.
        owner = CreateWindowExW(0, L"PageTestOwner", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1100, 720,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the window goes first, then SDL input, then
        // the fakes it used.
        DestroyWindow(owner);
        input_close();
        fake_sdl_remove();
        wave_fake_remove();
    }

    // When a page is already open, another call leaves it in place; BrightnessChoiceApplied checks
    // this.
    void open(int tab) { preferences_open(owner, &s_target, tab); }
    // The page is found by its class among the owner's children; a null result is how the tests
    // see that it has closed.
    HWND page() { return FindWindowExW(owner, nullptr, L"OxloSettingsPage", nullptr); }
    HWND item(int id) { return GetDlgItem(page(), id); }
    // ASSERT_NE inside a helper ends only the helper, so a missing control skips the click and the
    // test carries on.
    void click(int id)
    {
        ASSERT_NE(item(id), nullptr) << id;
        SendMessageW(item(id), BM_CLICK, 0, 0);
    }
    // A key-down as the main loop hands it over: to the focused window.
    void key(WPARAM vk)
    {
        // The message goes to the focused window with a repeat count of 1, and preferences_route
        // has to claim it.
        MSG m = {GetFocus(), WM_KEYDOWN, vk, 1, 0, {}};
        EXPECT_TRUE(preferences_route(&m));
    }
    // The timer message is sent synchronously, so each call runs exactly one poll of the
    // controller.
    void tick() { SendMessageW(page(), WM_TIMER, 1, 0); }
    // The fixed two-pad lines always come first; any text after them lists the held buttons, and
    // an empty string means nothing is held.
    void pad(const std::string& held) { fake_sdl_script(std::string(TWO_PADS) + held); }
    int selection(int id) { return int(SendMessageW(item(id), CB_GETCURSEL, 0, 0)); }
    std::wstring text(int id)
    {
        wchar_t t[256] = L"";
        GetWindowTextW(item(id), t, 256);
        return t;
    }
    // The tab shown, by controls or texts that only it has.
    int tab_shown()
    {
        // Tabs 0 to 3 are told apart by a control id that only that tab creates.
        const int marks[4] = {PAGE_ID_KEY, PAGE_ID_DEVICE, PAGE_ID_ASPECT, PAGE_ID_VOLUME};
        for (int t = 0; t < 4; t++)
            if (item(marks[t]))
                return t;
        // Tabs 4 to 6 have no such control, so they are told apart by a child whose text starts
        // with the tab's heading; -1 means neither test matched.
        const wchar_t* const blocks[3] = {L"SUA ROM", L"QUILLORN VUDAZIVEZO", L"CRÉDITOS"};
        for (HWND c = GetWindow(page(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            wchar_t t[32] = L"";
            GetWindowTextW(c, t, 32);
            for (int b = 0; b < 3; b++)
                if (std::wstring(t).rfind(blocks[b], 0) == 0)
                    return 4 + b;
        }
        return -1;
    }
    std::u16string name() { return input_name(); }
    // The page as the system paints it: every pending paint message handled,
    // then its window's pixels copied out.
    void paint_page(paint_probe& p)
    {
        MSG m;
        // A null window handle drains every message of this thread, so pending paints of the page
        // and of its children are handled before the copy.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        HDC dc = GetDC(page());
        // The page's pixels are copied into the probe from the top-left corner, so probe
        // coordinates are page client coordinates.
        BitBlt(p.dc, 0, 0, p.w, p.h, dc, 0, 0, SRCCOPY);
        ReleaseDC(page(), dc);
    }
};

const std::vector<UINT> CLOSED = {PAGE_CLOSED};
// Apply closes the page first and then reports the apply, so the owner gets the two messages in
// this order.
const std::vector<UINT> APPLIED = {PAGE_CLOSED, PAGE_APPLIED};

TEST_F(Page, BrightnessChoiceApplied)
{
    open(2);
    ASSERT_NE(page(), nullptr);
    EXPECT_TRUE(preferences_active());
    EXPECT_EQ(GetFocus(), page());
    EXPECT_EQ(selection(PAGE_ID_BRIGHTNESS), 2) << "100% selected";
    // The key goes straight to the choice control, so the page's key routing plays no part here;
    // Right moves 100% (item 2) to item 3.
    SendMessageW(item(PAGE_ID_BRIGHTNESS), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(selection(PAGE_ID_BRIGHTNESS), 3);
    EXPECT_EQ(s_target.brightness, 100) << "only applying writes the record";
    click(PAGE_ID_APPLY);
    EXPECT_EQ(s_messages, APPLIED) << "closed first, then applied";
    // Item 3 stores 125, as ItemOfAValue expects; aspect keeps its default of 2 because it was not
    // touched.
    EXPECT_EQ(s_target.brightness, 125);
    EXPECT_EQ(s_target.aspect, 2);
    EXPECT_EQ(page(), nullptr);
    EXPECT_FALSE(preferences_active());

    // Opening again starts from the applied record; a second open is ignored.
    open(2);
    HWND first = page();
    open(0);
    EXPECT_EQ(page(), first);
    EXPECT_EQ(selection(PAGE_ID_BRIGHTNESS), 3);
}

TEST_F(Page, DiscardAfterADeviceChangeRestoresTheStoredController)
{
    EXPECT_EQ(name(), u"Pad A");
    open(1);
    // The list holds the automatic choice and the two scripted pads.
    ASSERT_EQ(SendMessageW(item(PAGE_ID_DEVICE), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(selection(PAGE_ID_DEVICE), 0) << "the automatic choice";
    // Left from the first item wraps round to the last one, Pad B.
    SendMessageW(item(PAGE_ID_DEVICE), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(selection(PAGE_ID_DEVICE), 2);
    EXPECT_EQ(name(), u"Pad B") << "the chosen controller is tried at once";
    click(PAGE_ID_DISCARD);
    EXPECT_EQ(s_messages, CLOSED);
    // Discard leaves the record with no stored device, which is the automatic choice.
    EXPECT_STREQ(s_target.device, "");
    EXPECT_EQ(name(), u"Pad A") << "the closed message brought the stored choice back";

    s_messages.clear();
    open(1);
    SendMessageW(item(PAGE_ID_DEVICE), WM_KEYDOWN, VK_LEFT, 0);
    click(PAGE_ID_APPLY);
    EXPECT_EQ(s_messages, APPLIED);
    EXPECT_STREQ(s_target.device, "path-b");
    EXPECT_EQ(name(), u"Pad B");
    // Apply has already closed the page, so this opens a new one, built from the record that now
    // holds path-b.
    open(1);
    EXPECT_EQ(selection(PAGE_ID_DEVICE), 2) << "the stored path selects its device";
}

TEST_F(Page, ButtonCaptureWaitsForRelease)
{
    // The button is already held before the page opens, so the capture has to see it released
    // first.
    pad("button 0 " + std::to_string(RAW_X) + "\n");
    open(1);
    EXPECT_EQ(text(PAGE_ID_PAD), L"Automático");
    click(PAGE_ID_PAD);
    EXPECT_EQ(text(PAGE_ID_PAD), L"Solte e aperte o botão…");
    tick();
    tick();
    EXPECT_EQ(text(PAGE_ID_PAD), L"Solte e aperte o botão…") << "the earlier button is still held";
    EXPECT_EQ(text(PAGE_ID_PAD + 1), L"Automático");
    // Button 2 is still held while 5 is newly pressed, so no release has been seen yet and nothing
    // binds.
    pad("button 0 2 5\n");
    tick();
    EXPECT_EQ(text(PAGE_ID_PAD), L"Solte e aperte o botão…") << "a new press while one is held binds nothing";
    pad("");
    tick();
    // After a poll with nothing held, a press of 5 binds at once.
    pad("button 0 5\n");
    tick();
    EXPECT_EQ(text(PAGE_ID_PAD), L"Botão físico 5");

    // The press that ends a capture does not also press the focused button.
    pad("");
    tick();
    SetFocus(item(PAGE_ID_PAD + 1));
    // The focused button is clicked to start a capture of the second action; it then waits for a
    // press.
    click(PAGE_ID_PAD + 1);
    tick();
    pad("button 0 " + std::to_string(RAW_A) + "\n");
    tick();
    EXPECT_EQ(text(PAGE_ID_PAD + 1), L"Botão físico 0");
    // A stays held and is then released; the label must still show 0, because the binding press is
    // not passed on to the focused button, which would start a new capture.
    tick();
    pad("");
    tick();
    EXPECT_EQ(text(PAGE_ID_PAD + 1), L"Botão físico 0");

    click(PAGE_ID_APPLY);
    EXPECT_EQ(s_target.buttons[0], 5);
    EXPECT_EQ(s_target.buttons[1], 0);
    // The third action was never captured and keeps its default, -1, shown as the automatic
    // choice.
    EXPECT_EQ(s_target.buttons[2], -1);
}

TEST_F(Page, LiveLineFollowsTheController)
{
    open(1);
    // With 7 and 9 held, the line names button 7.
    pad("button 0 7 9\n");
    tick();
    wchar_t line[128];
    HWND page_window = page();
    // The live line is the only text that names the device.
    HWND live = nullptr;
    // The live line is found by its text, because it starts with the current device name, Pad A.
    for (HWND c = GetWindow(page_window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        GetWindowTextW(c, line, 128);
        if (std::wcsncmp(line, L"Pad A", 5) == 0)
            live = c;
    }
    ASSERT_NE(live, nullptr);
    GetWindowTextW(live, line, 128);
    EXPECT_EQ(std::wstring(line), L"Pad A   ·   Botão 7");
    pad("");
    tick();
    GetWindowTextW(live, line, 128);
    EXPECT_EQ(std::wstring(line), L"Pad A   ·   Nenhum botão pressionado");
}

TEST_F(Page, EscapeInAndOutOfAKeyCapture)
{
    open(0);
    std::wstring z = text(PAGE_ID_KEY + 4);
    EXPECT_FALSE(z.empty());
    // The fifth key button starts a capture of a keyboard key.
    click(PAGE_ID_KEY + 4);
    EXPECT_EQ(text(PAGE_ID_KEY + 4), L"Pressione uma tecla…");
    EXPECT_EQ(GetFocus(), page()) << "the page takes the focus";
    key(VK_ESCAPE);
    EXPECT_NE(page(), nullptr) << "Escape ends the capture, not the page";
    EXPECT_EQ(text(PAGE_ID_KEY + 4), z) << "the old key is kept";

    click(PAGE_ID_KEY + 4);
    key('Q');
    EXPECT_NE(text(PAGE_ID_KEY + 4), z);
    EXPECT_NE(text(PAGE_ID_KEY + 4), L"Pressione uma tecla…");
    // Starting a capture on key 0 means the first Escape only ends that capture; only the second
    // one closes the page.
    click(PAGE_ID_KEY + 0);
    key(VK_ESCAPE);
    key(VK_ESCAPE);
    EXPECT_EQ(page(), nullptr) << "Escape without a capture closes the page";
    EXPECT_EQ(s_messages, CLOSED);
    // Closing by Escape writes nothing back, so key 4 keeps its default value.
    EXPECT_EQ(s_target.keys[4], 0x5A) << "closing discards";

    open(0);
    click(PAGE_ID_KEY + 4);
    key('Q');
    click(PAGE_ID_APPLY);
    EXPECT_EQ(s_target.keys[4], 'Q');
    // The capture of key 0 was ended by Escape and left its default in place.
    EXPECT_EQ(s_target.keys[0], 0x26);
}

TEST_F(Page, RestoreOnTheAudioTab)
{
    s_target.volume = 30;
    s_target.sample_rate = 96000;
    s_target.stereo = 0;
    std::memcpy(s_target.audio_device_name, u"Fones USB", sizeof u"Fones USB");
    open(3);
    // The list holds the system default followed by the three fake devices, so the two devices
    // named "Fones USB" are items 2 and 3.
    ASSERT_EQ(SendMessageW(item(PAGE_ID_AUDIO_DEVICE), CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(selection(PAGE_ID_AUDIO_DEVICE), 3) << "the last device of that name";
    // Volume 30 is item 3 and 96000 is item 2, following the value-to-item mapping.
    EXPECT_EQ(selection(PAGE_ID_VOLUME), 3);
    EXPECT_EQ(selection(341), 2);
    click(PAGE_ID_RESTORE);
    // Restore resets only the shown controls; the record stays as it was until apply.
    EXPECT_EQ(selection(PAGE_ID_AUDIO_DEVICE), 0);
    EXPECT_EQ(selection(PAGE_ID_VOLUME), 10);
    EXPECT_EQ(selection(341), 1);
    click(PAGE_ID_APPLY);
    EXPECT_EQ(s_target.audio_device_name[0], 0);
    EXPECT_EQ(s_target.stereo, 0) << "restore leaves the stereo field";
    EXPECT_EQ(s_target.volume, 100);
    EXPECT_EQ(s_target.sample_rate, 48000);

    open(3);
    // Right moves from the system default (item 0) to the first fake device.
    SendMessageW(item(PAGE_ID_AUDIO_DEVICE), WM_KEYDOWN, VK_RIGHT, 0);
    click(PAGE_ID_APPLY);
    EXPECT_EQ(std::u16string(s_target.audio_device_name), u"Alto-falantes");
}

TEST_F(Page, ControllerMovesTabsAndFocus)
{
    open(6);
    // The focus is put on the shown tab's own button before any controller input.
    SetFocus(item(PAGE_ID_TAB + 6));
    // Each press is a held poll followed by a released one, because only a fresh press counts.
    auto press = [&](int raw) {
        pad("button 0 " + std::to_string(raw) + "\n");
        tick();
        pad("");
        tick();
    };
    // Right from the last tab wraps round to the first.
    press(RAW_RIGHT);
    EXPECT_EQ(tab_shown(), 0) << "from Créditos to Teclado";
    // Tab buttons stay while the tab contents change, so the focused button keeps the focus.
    EXPECT_EQ(GetFocus(), item(PAGE_ID_TAB + 6)) << "the focus stays on its tab button";
    press(RAW_RIGHT);
    EXPECT_EQ(tab_shown(), 1);
    press(RAW_LEFT);
    press(RAW_LEFT);
    EXPECT_EQ(tab_shown(), 6) << "Left from Teclado to Créditos";
    press(RAW_LEFT);
    EXPECT_EQ(tab_shown(), 5);
}

TEST_F(Page, ControllerOnChoicesAndButtons)
{
    open(2);
    auto press = [&](int raw) {
        pad("button 0 " + std::to_string(raw) + "\n");
        tick();
        pad("");
        tick();
    };
    SetFocus(item(PAGE_ID_ASPECT));
    // Aspect starts at item 2 of its three items, so a step wraps it round to item 0.
    press(RAW_RIGHT);
    EXPECT_EQ(tab_shown(), 2) << "on a choice, Right steps it";
    EXPECT_EQ(selection(PAGE_ID_ASPECT), 0);
    press(RAW_A);
    EXPECT_EQ(selection(PAGE_ID_ASPECT), 1) << "A steps a choice forward";
    press(RAW_DOWN);
    // Down skips the fixed texts and moves the focus to the next choice.
    EXPECT_EQ(GetFocus(), item(PAGE_ID_ASPECT + 1)) << "Down: the next control, over the texts";
    SetFocus(item(PAGE_ID_TAB + 3));
    press(RAW_A);
    EXPECT_EQ(tab_shown(), 3) << "A clicks a focused button";
    press(RAW_X);
    EXPECT_EQ(page(), nullptr) << "B closes";
    EXPECT_EQ(s_messages, CLOSED);
    // Closing with the controller discards, so aspect keeps its default of 2.
    EXPECT_EQ(s_target.aspect, 2);
}

TEST_F(Page, AHeldButtonIsNoFreshPress)
{
    pad("button 0 " + std::to_string(RAW_X) + "\n");
    // The update records the button as already held, so the page's first polls see no fresh press.
    input_update();  // as the main loop does before it dispatches messages
    open(2);
    tick();
    tick();
    EXPECT_NE(page(), nullptr) << "B held since before the page opened";
    pad("");
    // After a poll with the button released, holding it again counts as a new press and closes the
    // page.
    tick();
    pad("button 0 " + std::to_string(RAW_X) + "\n");
    tick();
    EXPECT_EQ(page(), nullptr);
}

TEST_F(Page, ResizeKeepsTheChoicesMade)
{
    open(2);
    HWND before = item(PAGE_ID_ASPECT);
    // Aspect moves from 2 to 0 and, on the next choice, scale moves from its default 0 to 1.
    SendMessageW(before, WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(item(PAGE_ID_ASPECT + 1), WM_KEYDOWN, VK_RIGHT, 0);
    SetWindowPos(owner, nullptr, 0, 0, 1280, 720, SWP_NOZORDER | SWP_NOMOVE);
    // The page is rebuilt at the owner's new client size, and the choices made so far carry over
    // into the new controls.
    preferences_resize();
    RECT page_rect, choice_rect;
    GetClientRect(page(), &page_rect);
    EXPECT_EQ(page_rect.right, 1280);
    HWND after = item(PAGE_ID_ASPECT);
    EXPECT_NE(after, before) << "rebuilt";
    GetWindowRect(after, &choice_rect);
    // Worked number: 600 * 1280 / 1100 = 698.2, rounded to 698.
    EXPECT_EQ(choice_rect.right - choice_rect.left, 698) << "600 design units at 1280 / 1100";
    EXPECT_EQ(selection(PAGE_ID_ASPECT), 0);
    EXPECT_EQ(selection(PAGE_ID_ASPECT + 1), 1);
    click(PAGE_ID_APPLY);
    EXPECT_EQ(s_target.aspect, 0);
    EXPECT_EQ(s_target.scale, 1);
}

TEST_F(Page, EnterPressesTheFocusedButtonAndStepsAChoice)
{
    open(2);
    SetFocus(item(PAGE_ID_ASPECT));
    // Enter steps the aspect choice from 2 round to 0.
    key(VK_RETURN);
    EXPECT_EQ(selection(PAGE_ID_ASPECT), 0) << "Enter reaches the choice";
    SetFocus(item(PAGE_ID_TAB + 0));
    key(VK_RETURN);
    EXPECT_EQ(tab_shown(), 0);
    // Tab goes through preferences_route as well and moves the focus from the first tab button to
    // the second one.
    key(VK_TAB);
    EXPECT_EQ(GetFocus(), item(PAGE_ID_TAB + 1)) << "Tab moves to the next control";
    SetFocus(item(PAGE_ID_DISCARD));
    key(VK_RETURN);
    EXPECT_EQ(page(), nullptr);
    EXPECT_EQ(s_messages, CLOSED);
    // Enter on discard closes the page as a click would, and the focus goes back to the owner
    // window.
    EXPECT_EQ(GetFocus(), owner) << "the focus goes back to the owner";
}

// The link button of tabs 4 to 6 is drawn whole as the tab shows, before
// anything repaints it: its top rows look like its bottom rows (frame, then
// fill), where no neighbour may paint over them.
TEST_F(Page, LinkButtonIsDrawnWholeOnEveryTabThatHasOne)
{
    for (int tab = 4; tab < PAGE_TABS; tab++) {
        SCOPED_TRACE(tab);
        open(tab);
        ASSERT_NE(item(PAGE_ID_LINK), nullptr);
        RECT r;
        GetWindowRect(item(PAGE_ID_LINK), &r);
        // Two points are mapped, so the screen rectangle becomes a rectangle in the page's client
        // coordinates.
        MapWindowPoints(nullptr, page(), reinterpret_cast<POINT*>(&r), 2);
        // The probe is the size of the owner, which here is also the size of the page.
        paint_probe p(1100, 720);
        paint_page(p);
        // The left part of the button, clear of its centred label.
        const int x0 = r.left + 1, x1 = r.left + 60;
        // For each of the five outer rows, the bottom row's colour has to differ from the panel
        // beside the button, and the matching top row has to be that colour across the whole
        // strip.
        for (int d = 0; d < 5; d++) {
            const COLORREF bottom = p.at(x0, r.bottom - 1 - d);
            EXPECT_NE(bottom, p.at(r.left - 5, r.top)) << "row " << d << " unlike the panel beside it";
            EXPECT_EQ(p.count(x0, r.top + d, x1, r.top + d + 1, bottom), x1 - x0) << "top row " << d;
        }
        // Discard closes the page, so the next loop pass opens a fresh page on the next tab.
        click(PAGE_ID_DISCARD);
    }
}

TEST_F(Page, LinksOpenTheMakersPageAndTheDocumentationFolder)
{
    open(4);
    click(PAGE_ID_LINK);
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_EQ(s_opened[0].rfind(L"https://", 0), 0u);
    click(PAGE_ID_TAB + 5);
    click(PAGE_ID_LINK);
    // With no docs folder beside the program, a click on tab 5's link opens nothing.
    EXPECT_EQ(s_opened.size(), 1u) << "no docs folder beside the program: nothing opens";
    std::wstring docs = std::wstring(root_dir) + L"\\docs";
    // The folder is made under root_dir, so both the tab 5 and the tab 6 links now find it.
    ASSERT_TRUE(CreateDirectoryW(docs.c_str(), nullptr));
    click(PAGE_ID_LINK);
    click(PAGE_ID_TAB + 6);
    click(PAGE_ID_LINK);
    // The folder is removed before the assertions that follow, so it is removed even when one of
    // them fails.
    RemoveDirectoryW(docs.c_str());
    ASSERT_EQ(s_opened.size(), 3u);
    EXPECT_EQ(s_opened[1], docs) << "by its absolute path";
    EXPECT_EQ(s_opened[2], docs);
}

}  // namespace

// The settings page on Windows: its window, controls, captures, timer and
// the messages to its owner.
#include <windows.h>
#include <shellapi.h>
#include <cstring>
#include <cwchar>
#include "app/choice.h"
#include "app/input.h"
#include "app/paths.h"
#include "app/present.h"
#include "app/settings_page.h"
#include "app/text.h"
#include "app/theme.h"
#include "app/wave_out.h"

static void shell_open(HWND owner, const wchar_t* target)
{
    ShellExecuteW(owner, L"open", target, nullptr, nullptr, SW_SHOWNORMAL);
}
// The link button opens targets only through this pointer, which starts as the shell call above.
void (*preferences_shell_open)(HWND owner, const wchar_t* target) = shell_open;

// TIMER_MS sets the tick period and TEXT_UNITS sizes the label buffers. At most MAX_ITEMS controls
// are tracked for rebuilds, and at most WAVE_DEVICES_MAX audio devices are listed.
enum { MAX_ITEMS = 128, TIMER_ID = 1, TIMER_MS = 40, WAVE_DEVICES_MAX = 64, TEXT_UNITS = 200 };

static const wchar_t PAGE_CLASS[] = L"OxloSettingsPage";
static const int ACTIONS = CFG_ACTIONS;

// dialog is non-null from creation until WM_DESTROY and gates every entry point. pending is the
// working copy all tabs edit, and target_prefs is written only on apply.
static HWND dialog;
static HWND owner_window;
static cfg_state* target_prefs;
static cfg_state pending;
static int current_tab;
// Every tracked control of the current build, destroyed and recreated by build_page.
static HWND items[MAX_ITEMS];
static int item_count;
static HWND live_label;
// The controller list of the last controller-tab build; choice item i + 1 is devices[i], item 0
// being automatic.
static pad_device devices[PAD_DEVICES_MAX];
static int device_count;
// The action whose key or button is being captured, or -1; the wait flag holds a button capture
// until nothing is held.
static int capture_key = -1;
static int capture_pad = -1;
static bool capture_wait_release;
// Held bits of the previous tick, so only new presses count.
static int previous_pad;
static HFONT normal_font;
static HFONT heading_font;
static HBRUSH panel_brush;

// Valid because wchar_t on Windows is 16-bit UTF-16, the same layout as char16_t.
static const wchar_t* wide(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }

static bool is_class(HWND w, const wchar_t* name)
{
    wchar_t c[64];
    return GetClassNameW(w, c, 64) > 0 && lstrcmpiW(c, name) == 0;
}

// IsChild does not count the page itself, so callers that accept the page test dialog separately.
static bool in_page(HWND w) { return dialog && w && IsChild(dialog, w); }

// The system's name for a key, from its scan code (the arrow keys are
// extended keys); "Tecla %d" when it has none.
static void key_name(int vk, wchar_t* out, int cap)
{
    LONG code = LONG(MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC)) << 16;
    if (vk >= VK_LEFT && vk <= VK_DOWN)
        code |= 1 << 24;
    if (GetKeyNameTextW(code, out, cap) <= 0)
        std::swprintf(out, size_t(cap), L"Tecla %d", vk);
}

// One control in design units. Buttons are owner-drawn; texts are not focus
// stops (the controller's Up and Down step over them to a control that
// shows the focus).
static HWND add_control(const wchar_t* cls, const wchar_t* text, int id, page_box box, DWORD extra)
{
    RECT client;
    GetClientRect(dialog, &client);
    // Scaled against the page's size at creation, so a resize needs a rebuild, which WM_SIZE does.
    page_box b = page_scale(box, client.right, client.bottom);
    DWORD style = WS_CHILD | WS_VISIBLE | extra;
    // Owner-drawn buttons are painted by draw_button through WM_DRAWITEM.
    if (lstrcmpiW(cls, L"BUTTON") == 0)
        style |= BS_OWNERDRAW;
    // Choices and buttons get the tab-stop flag that step_focus and dialog navigation walk; texts
    // do not.
    if (lstrcmpiW(cls, L"STATIC") != 0)
        style |= WS_TABSTOP;
    HWND w = CreateWindowExW(0, cls, text, style, b.x, b.y, b.w, b.h, dialog, HMENU(INT_PTR(id)),
                             GetModuleHandleW(nullptr), nullptr);
    if (!w)
        return nullptr;
    SendMessageW(w, WM_SETFONT, WPARAM(normal_font), FALSE);
    if (item_count < MAX_ITEMS)
        items[item_count++] = w;
    return w;
}

static HWND add_text(const char16_t* text, page_box box)
{
    // Texts have id 0, so build_page never puts focus back on one, and SS_NOPREFIX shows an
    // ampersand as itself.
    return add_control(L"STATIC", wide(text), 0, box, SS_LEFT | SS_NOPREFIX);
}

static HWND add_button(const wchar_t* text, int id, page_box box) { return add_control(L"BUTTON", text, id, box, 0); }

static HWND add_choice(int id, page_box box) { return add_control(CHOICE_CLASS, L"", id, box, 0); }

// Items are appended in order, so an item's index is its position in the list it came from.
static void add_item(HWND choice, const wchar_t* text) { SendMessageW(choice, CB_ADDSTRING, 0, LPARAM(text)); }

static void set_key_label(int action)
{
    wchar_t name[TEXT_UNITS];
    key_name(pending.keys[action], name, TEXT_UNITS);
    SetDlgItemTextW(dialog, PAGE_ID_KEY + action, name);
}

static void set_pad_label(int action)
{
    char16_t label[TEXT_UNITS];
    page_pad_label(pending.buttons[action], label, TEXT_UNITS);
    SetDlgItemTextW(dialog, PAGE_ID_PAD + action, wide(label));
}

static void build_choices(int tab)
{
    for (int k = 0; k < PAGE_CHOICE_COUNT; k++) {
        const page_choice& c = PAGE_CHOICES[k];
        if (c.tab != tab)
            continue;
        add_text(c.label, c.label_box);
        HWND w = add_choice(c.id, c.choice_box);
        for (int i = 0; i < c.count; i++)
            add_item(w, wide(c.items[i]));
        // The selection comes from pending through index_of, so a rebuild shows the working copy,
        // not the saved record.
        SendMessageW(w, CB_SETCURSEL, WPARAM(c.index_of(&pending)), 0);
    }
}

static void build_controller_tab()
{
    HWND choice = add_choice(PAGE_ID_DEVICE, PAGE_DEVICE_BOX);
    add_item(choice, wide(PAGE_DEVICE_AUTOMATIC));
    // The device list is read again on every build of this tab, which is how the refresh button
    // relists controllers.
    device_count = input_devices(devices, PAD_DEVICES_MAX);
    int selected = 0;
    for (int i = 0; i < device_count; i++) {
        add_item(choice, wide(devices[i].name));
        // Matched by path. With no match, including an empty path, item 0 stays selected; if two
        // devices share a path the later one wins.
        if (std::strcmp(devices[i].path, pending.device) == 0)
            selected = i + 1;
    }
    SendMessageW(choice, CB_SETCURSEL, WPARAM(selected), 0);
    add_button(wide(PAGE_REFRESH_LABEL), PAGE_ID_REFRESH, PAGE_REFRESH_BOX);
    build_choices(1);
    for (int a = 0; a < CFG_ACTIONS; a++) {
        add_text(PAGE_PAD_NAMES[a], page_pad_label_box(a));
        add_button(L"", PAGE_ID_PAD + a, page_pad_button_box(a));
        set_pad_label(a);
    }
    // Starts as the device name alone; tick replaces it with the full live line.
    live_label = add_text(input_name(), PAGE_LIVE_BOX);
}

static void build_audio_tab()
{
    build_choices(3);
    add_text(u"Dispositivo", PAGE_AUDIO_DEVICE_LABEL_BOX);
    HWND choice = add_choice(PAGE_ID_AUDIO_DEVICE, PAGE_AUDIO_DEVICE_BOX);
    add_item(choice, wide(PAGE_AUDIO_DEFAULT));
    int selected = 0;
    int n = wave_out_api ? wave_out_api->device_count() : 0;
    // Devices whose name cannot be read are skipped, so item positions do not follow device ids;
    // selection and collect_page both work by name.
    for (int id = 0, listed = 0; id < n && listed < WAVE_DEVICES_MAX; id++) {
        char16_t name[AUDIO_NAME_UNITS] = {};
        if (!wave_out_api->device_name(id, name))
            continue;
        char16_t item[128];
        text_copy_utf16(item, 128, name);
        add_item(choice, wide(item));
        listed++;
        // When several devices share the saved name, the last one listed is selected.
        if (std::wcscmp(wide(item), wide(pending.audio_device_name)) == 0)
            selected = listed;
    }
    SendMessageW(choice, CB_SETCURSEL, WPARAM(selected), 0);
}

static void build_page()
{
    // Focus is recorded by control id before the controls are destroyed, then looked up in the new
    // build.
    HWND focus = GetFocus();
    bool had_focus = focus == dialog || in_page(focus);
    int focus_id = in_page(focus) ? GetDlgCtrlID(focus) : 0;
    for (int i = 0; i < item_count; i++)
        DestroyWindow(items[i]);
    item_count = 0;
    live_label = nullptr;
    // A rebuild cancels any capture, since the button showing its prompt is gone.
    capture_key = capture_pad = -1;

    for (int t = 0; t < PAGE_TABS; t++)
        add_button(wide(PAGE_TITLES[t]), PAGE_ID_TAB + t, page_tab_box(t));
    add_button(wide(PAGE_APPLY_LABEL), PAGE_ID_APPLY, PAGE_APPLY_BOX);
    add_button(wide(PAGE_DISCARD_LABEL), PAGE_ID_DISCARD, PAGE_DISCARD_BOX);
    add_button(wide(PAGE_RESTORE_LABEL), PAGE_ID_RESTORE, PAGE_RESTORE_BOX);
    switch (current_tab) {
    case 0:
        for (int a = 0; a < CFG_ACTIONS; a++) {
            add_text(PAGE_KEY_NAMES[a], page_key_label_box(a));
            add_button(L"", PAGE_ID_KEY + a, page_key_button_box(a));
            set_key_label(a);
        }
        break;
    case 1:
        build_controller_tab();
        break;
    case 2:
        build_choices(2);
        break;
    case 3:
        build_audio_tab();
        break;
    // Tabs 4 to 6 share the single link button; its label and target depend on the tab.
    default:
        add_button(wide(page_link_label(current_tab)), PAGE_ID_LINK, PAGE_LINK_BOX);
        break;
    }
    for (int i = 0; i < PAGE_TEXT_COUNT; i++)
        if (PAGE_TEXTS[i].tab == current_tab)
            add_text(PAGE_TEXTS[i].text, PAGE_TEXTS[i].box);

    // The focus stays on the control of the same id when it was in the page.
    if (had_focus) {
        HWND same = focus_id > 0 ? GetDlgItem(dialog, focus_id) : nullptr;
        // A control that no longer exists, or a text with id 0, leaves focus on the page itself.
        SetFocus(same ? same : dialog);
    }
    InvalidateRect(dialog, nullptr, TRUE);
}

static int selection(int id)
{
    HWND w = GetDlgItem(dialog, id);
    // -1 when the control is absent; CB_GETCURSEL also gives -1 with nothing selected, and callers
    // skip negatives.
    return w ? int(SendMessageW(w, CB_GETCURSEL, 0, 0)) : -1;
}

static void collect_page()
{
    if (!dialog)
        return;
    for (int k = 0; k < PAGE_CHOICE_COUNT; k++) {
        const page_choice& c = PAGE_CHOICES[k];
        // Only the current tab's choices exist, so the others keep their pending values.
        int i = c.tab == current_tab ? selection(c.id) : -1;
        if (i >= 0 && i < c.count)
            c.store(&pending, i);
    }
    if (current_tab == 1 && GetDlgItem(dialog, PAGE_ID_DEVICE)) {
        int i = selection(PAGE_ID_DEVICE);
        // Item 0, or any index past the device list, stores an empty path, the automatic choice.
        text_copy_utf8(pending.device, CFG_DEVICE_BYTES, i >= 1 && i <= device_count ? devices[i - 1].path : "");
    }
    if (current_tab == 3 && GetDlgItem(dialog, PAGE_ID_AUDIO_DEVICE)) {
        HWND w = GetDlgItem(dialog, PAGE_ID_AUDIO_DEVICE);
        int i = selection(PAGE_ID_AUDIO_DEVICE);
        wchar_t name[TEXT_UNITS] = L"";
        // Item 0 leaves the name empty for the system default, as does a name too long for the
        // buffer.
        if (i > 0 && SendMessageW(w, CB_GETLBTEXTLEN, WPARAM(i), 0) < TEXT_UNITS)
            SendMessageW(w, CB_GETLBTEXT, WPARAM(i), LPARAM(name));
        text_copy_utf16(pending.audio_device_name, CFG_AUDIO_NAME_UNITS, reinterpret_cast<const char16_t*>(name));
    }
}

static void show_tab(int tab)
{
    // The leaving tab is read first, because the rebuild destroys its controls and their changes
    // would be lost.
    collect_page();
    current_tab = tab;
    build_page();
}

// The keyboard focus goes back to the owner when the page held it, so the
// owner's keys work at once after the page closes.
static void close_page()
{
    if (!dialog)
        return;
    HWND focus = GetFocus();
    if (focus == dialog || in_page(focus))
        SetFocus(owner_window);
    // DestroyWindow runs WM_DESTROY before returning, so closed has cleared the state and sent
    // PAGE_CLOSED by then.
    DestroyWindow(dialog);
}

// A standard button pressed: its command, as a click would send it.
static void press(HWND button)
{
    // Sent synchronously, so the command runs before press returns; Enter and the controller's A
    // both reach command this way.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), LPARAM(button));
}

static void open_link()
{
    if (current_tab == 4) {
        preferences_shell_open(owner_window, wide(PAGE_MAKER_URL));
        return;
    }
    // Only the documentation folder beside the program, by its absolute path.
    static wchar_t docs[CFG_PATH_UNITS];
    // Nothing opens when root_dir is not absolute or the joined path does not fit, since swprintf
    // then returns a negative count.
    if (!path_is_absolute(root_dir) || std::swprintf(docs, CFG_PATH_UNITS, L"%ls\\docs", root_dir) <= 0)
        return;
    DWORD a = GetFileAttributesW(docs);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        preferences_shell_open(owner_window, docs);
}

static void command(int id, int code, HWND control)
{
    bool clicked = code == BN_CLICKED;
    if (clicked && id >= PAGE_ID_TAB && id < PAGE_ID_TAB + int(PAGE_TABS)) {
        show_tab(id - PAGE_ID_TAB);
    } else if (clicked && id >= PAGE_ID_KEY && id < PAGE_ID_KEY + ACTIONS) {
        // Starting a new key capture first restores the label of one still running.
        if (capture_key >= 0)
            set_key_label(capture_key);
        capture_key = id - PAGE_ID_KEY;
        SetWindowTextW(control, wide(PAGE_KEY_PROMPT));
        // Focus leaves the button, so the keys that follow go to the page window.
        SetFocus(dialog);
    } else if (clicked && id >= PAGE_ID_PAD && id < PAGE_ID_PAD + ACTIONS) {
        if (capture_pad >= 0)
            set_pad_label(capture_pad);
        capture_pad = id - PAGE_ID_PAD;
        // The press that clicked the button may still be held, so tick first waits for every
        // button to be released.
        capture_wait_release = true;
        SetWindowTextW(control, wide(PAGE_PAD_PROMPT));
    } else if (id == PAGE_ID_DEVICE && code == CBN_SELCHANGE) {
        collect_page();
        // The chosen device is selected for input at once, before apply, so the live line and
        // capture test it.
        input_select(pending.device);
        input_update();
    } else if (clicked && id == PAGE_ID_REFRESH) {
        collect_page();
        input_select(pending.device);
        input_update();
        // Collecting first lets the rebuild that relists devices keep this tab's other choices.
        build_page();
    } else if (clicked && id == PAGE_ID_APPLY) {
        collect_page();
        *target_prefs = pending;
        HWND owner = owner_window;
        close_page();
        // The owner gets PAGE_CLOSED during close_page and PAGE_APPLIED only after it, with the
        // record already copied.
        SendMessageW(owner, PAGE_APPLIED, 0, 0);
    } else if (clicked && id == PAGE_ID_DISCARD) {
        close_page();
    } else if (clicked && id == PAGE_ID_RESTORE) {
        // No collect first: the tab's on-screen choices give way to the defaults, and other tabs
        // keep their pending values.
        page_restore(&pending, current_tab);
        build_page();
    } else if (clicked && id == PAGE_ID_LINK) {
        open_link();
    }
}

static void key_down(WPARAM vk)
{
    if (capture_key >= 0) {
        // Escape keeps the action's key; codes outside the stored range
        // (1..254) are not keys the page can keep, so the capture goes on.
        if (vk != VK_ESCAPE && (vk < 1 || vk > 254))
            return;
        if (vk != VK_ESCAPE)
            pending.keys[capture_key] = int(vk);
        set_key_label(capture_key);
        capture_key = -1;
    } else if (vk == VK_ESCAPE) {
        // Escape outside a capture closes the page, dropping the working copy.
        close_page();
    }
}

static void step_focus(bool previous)
{
    HWND focus = GetFocus();
    HWND next = GetNextDlgTabItem(dialog, in_page(focus) ? focus : nullptr, previous);
    if (next)
        SetFocus(next);
}

// Every 40 ms: the controller is polled; on tab 1 the button capture and
// the live test line follow it; without a capture it drives the page. A
// capture running when the tick starts keeps the tick's presses from
// driving the page, so the press that ends a capture does not start another.
static void tick()
{
    // Taken before input_update, so a capture this tick ends still keeps the tick's presses from
    // driving the page.
    bool capturing = capture_key >= 0 || capture_pad >= 0;
    input_update();
    if (current_tab == 1) {
        int b = input_first_pressed();
        if (capture_pad >= 0) {
            if (b < 0) {
                // A release clears the wait, and only a press on a later tick binds, so one held
                // press cannot both click and bind.
                capture_wait_release = false;
            } else if (!capture_wait_release) {
                pending.buttons[capture_pad] = b;
                set_pad_label(capture_pad);
                capture_pad = -1;
            }
        }
        if (live_label) {
            char16_t line[TEXT_UNITS];
            wchar_t shown[TEXT_UNITS] = L"";
            page_live_line(input_name(), b, line, TEXT_UNITS);
            GetWindowTextW(live_label, shown, TEXT_UNITS);
            // The text is set only when it changes, not on every tick.
            if (std::wcscmp(shown, wide(line)) != 0)
                SetWindowTextW(live_label, wide(line));
        }
    }
    pad_state pad;
    input_read(&pad);
    int pressed = pad.held & ~previous_pad;
    // Stored even during a capture, so a button still held after it ends is not taken as a new
    // press.
    previous_pad = pad.held;
    if (capturing || capture_key >= 0 || capture_pad >= 0)
        return;
    auto focused_choice = [] {
        HWND f = GetFocus();
        return in_page(f) && is_class(f, CHOICE_CLASS) ? f : nullptr;
    };
    if (pressed & PAD_LEFT) {
        // A focused choice takes Left and Right as arrow keys; otherwise they switch tabs with
        // wrapping, so Left on tab 0 goes to tab 6.
        if (HWND c = focused_choice())
            SendMessageW(c, WM_KEYDOWN, VK_LEFT, 0);
        else
            show_tab((current_tab + PAGE_TABS - 1) % PAGE_TABS);
    }
    if (pressed & PAD_RIGHT) {
        if (HWND c = focused_choice())
            SendMessageW(c, WM_KEYDOWN, VK_RIGHT, 0);
        else
            show_tab((current_tab + 1) % PAGE_TABS);
    }
    if (pressed & PAD_B) {
        close_page();
        // Return at once, because the page and its state are gone after close_page.
        return;
    }
    if (pressed & PAD_DOWN)
        step_focus(false);
    if (pressed & PAD_UP)
        step_focus(true);
    // A presses a focused button; any other focused control, such as a choice, gets a Right arrow.
    if (pressed & PAD_A) {
        HWND f = GetFocus();
        if (in_page(f) && is_class(f, L"Button"))
            press(f);
        else if (in_page(f))
            SendMessageW(f, WM_KEYDOWN, VK_RIGHT, 0);
    }
}

static void draw_button(const DRAWITEMSTRUCT* item)
{
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    int id = int(item->CtlID);
    bool apply = id == PAGE_ID_APPLY;
    // A button shows as current when it is the current tab or has the focus; apply always draws
    // red with a gold edge.
    bool current = id == PAGE_ID_TAB + current_tab || (item->itemState & ODS_FOCUS);
    bool gold = apply || current;
    HBRUSH fill = CreateSolidBrush(apply ? RGB(182, 38, 43) : current ? RGB(40, 59, 85) : RGB(25, 40, 61));
    FillRect(dc, &r, fill);
    DeleteObject(fill);
    HBRUSH edge = CreateSolidBrush(gold ? RGB(255, 209, 63) : RGB(66, 88, 113));
    FrameRect(dc, &r, edge);
    DeleteObject(edge);
    wchar_t label[TEXT_UNITS] = L"";
    GetWindowTextW(item->hwndItem, label, TEXT_UNITS);
    HGDIOBJ old = SelectObject(dc, normal_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, gold ? RGB(255, 216, 74) : RGB(235, 238, 243));
    DrawTextW(dc, label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
}

static void paint(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT c;
    GetClientRect(w, &c);
    FillRect(dc, &c, panel_brush);
    // The heading's top and bottom are scaled, but its side margins stay 35 pixels.
    RECT heading = {35, scale_round(80, c.bottom, PAGE_DESIGN_H), c.right - 35, scale_round(116, c.bottom, PAGE_DESIGN_H)};
    HGDIOBJ old = SelectObject(dc, heading_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 209, 63));
    DrawTextW(dc, wide(PAGE_TITLES[current_tab]), -1, &heading, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    if (current_tab == 4) {
        const page_box& l = PAGE_LOGO_CORNERS;
        // Corners are scaled one by one; on a 1100x720 page the logo fills (700, 145) to (1060,
        // 580).
        RECT logo = {scale_round(l.x, c.right, PAGE_DESIGN_W), scale_round(l.y, c.bottom, PAGE_DESIGN_H),
                     scale_round(l.w, c.right, PAGE_DESIGN_W), scale_round(l.h, c.bottom, PAGE_DESIGN_H)};
        theme_gallery(dc, &logo);
    }
    EndPaint(w, &ps);
}

static void closed()
{
    KillTimer(dialog, TIMER_ID);
    // Cleared first, so messages arriving while the children are destroyed fall through to default
    // handling.
    dialog = nullptr;
    item_count = 0;
    live_label = nullptr;
    capture_key = capture_pad = -1;
    SendMessageW(owner_window, PAGE_CLOSED, 0, 0);
    DeleteObject(normal_font);
    DeleteObject(heading_font);
    DeleteObject(panel_brush);
    normal_font = heading_font = nullptr;
    panel_brush = nullptr;
}

static LRESULT CALLBACK settings_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    // Until dialog is set, messages sent during CreateWindowExW, including any size message, get
    // default handling; preferences_open builds the page itself afterwards.
    if (!dialog || w != dialog)
        return DefWindowProcW(w, msg, wp, lp);
    switch (msg) {
    case WM_COMMAND:
        command(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
        return 0;
    case WM_KEYDOWN:
        // Other keys get default handling; only a running capture or Escape is handled here.
        if (capture_key >= 0 || wp == VK_ESCAPE) {
            key_down(wp);
            return 0;
        }
        break;
    case WM_TIMER:
        if (wp == TIMER_ID)
            tick();
        return 0;
    case WM_SIZE:
        // Collecting before the rebuild keeps the current tab's choices at the new scale.
        collect_page();
        build_page();
        return 0;
    case WM_DRAWITEM:
        draw_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    // Texts get the panel's colours and brush, so their boxes blend with the background.
    case WM_CTLCOLORSTATIC:
        SetTextColor(HDC(wp), RGB(239, 238, 220));
        SetBkColor(HDC(wp), RGB(17, 27, 45));
        return LRESULT(panel_brush);
    case WM_ERASEBKGND:
        // No erase is needed, since paint fills the whole client.
        return 1;
    case WM_PAINT:
        paint(w);
        return 0;
    case WM_DESTROY:
        closed();
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

void preferences_open(HWND owner, cfg_state* prefs, int tab)
{
    // A second open while the page exists keeps its tab and working copy as they are.
    if (dialog)
        return;
    owner_window = owner;
    target_prefs = prefs;
    pending = *prefs;
    current_tab = tab >= 0 && tab < PAGE_TABS ? tab : 0;
    item_count = 0;
    // The fonts and brush live for one opening and are freed in closed, or just below when
    // creation fails.
    normal_font = CreateFontW(-17, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    heading_font = CreateFontW(-25, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    panel_brush = CreateSolidBrush(RGB(17, 27, 45));

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW c = {};
    // The class is registered once and reused by later openings.
    if (!GetClassInfoW(instance, PAGE_CLASS, &c)) {
        c.lpfnWndProc = settings_proc;
        c.hInstance = instance;
        c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        c.hbrBackground = nullptr;
        c.lpszClassName = PAGE_CLASS;
        RegisterClassW(&c);
    }
    RECT client;
    GetClientRect(owner, &client);
    // WS_CLIPCHILDREN keeps paint's full fill off the controls.
    HWND w = CreateWindowExW(0, PAGE_CLASS, wide(PAGE_WINDOW_TITLE), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                             client.right, client.bottom, owner, nullptr, instance, nullptr);
    if (!w) {
        DeleteObject(normal_font);
        DeleteObject(heading_font);
        DeleteObject(panel_brush);
        normal_font = heading_font = nullptr;
        panel_brush = nullptr;
        return;
    }
    dialog = w;
    // A controller button already held is not a fresh press.
    pad_state pad;
    input_read(&pad);
    previous_pad = pad.held;
    build_page();
    // The timer starts only after the first build, so tick never runs on a page without controls.
    SetTimer(dialog, TIMER_ID, TIMER_MS, nullptr);
    SetFocus(dialog);
}

bool preferences_active() { return dialog != nullptr; }

bool preferences_route(MSG* m)
{
    if (!dialog || !(m->hwnd == dialog || in_page(m->hwnd)))
        return false;
    // Capture keys and Escape go straight to the page even when a control has focus, so
    // IsDialogMessageW never uses them for navigation.
    if (m->message == WM_KEYDOWN && (capture_key >= 0 || m->wParam == VK_ESCAPE)) {
        SendMessageW(dialog, WM_KEYDOWN, m->wParam, m->lParam);
        return true;
    }
    // Enter presses the focused button: the page is not a dialog, so the
    // system's navigation would turn Enter into a command nobody handles.
    if (m->message == WM_KEYDOWN && m->wParam == VK_RETURN) {
        HWND f = GetFocus();
        if (in_page(f) && is_class(f, L"Button")) {
            press(f);
            return true;
        }
    }
    // IsDialogMessageW handles Tab and arrow navigation; what it leaves is dispatched normally,
    // and every page message counts as handled.
    if (!IsDialogMessageW(dialog, m)) {
        TranslateMessage(m);
        DispatchMessageW(m);
    }
    return true;
}

void preferences_focus()
{
    if (dialog)
        SetFocus(dialog);
}

void preferences_resize()
{
    if (!dialog)
        return;
    RECT client;
    GetClientRect(owner_window, &client);
    // MoveWindow sends WM_SIZE, whose handler rebuilds the controls.
    MoveWindow(dialog, 0, 0, client.right, client.bottom, TRUE);
    InvalidateRect(dialog, nullptr, TRUE);
}

/*
 * Lets a test play the user of the screen selector without a real dialog. Constructing the view
 * installs it as the host's selector view; Run then sends WM_INITDIALOG to the selector's
 * procedure and plays the steps against it, all on the calling thread. A step first changes the
 * recorded control state and then sends the command or notification, so the procedure reads the
 * new state back through the overrides. What the procedure writes lands in the same public
 * members, which the test checks inside a step or after Run. While a capture prompt is open, a
 * thread timer plays the capture actions instead.
 */
#pragma once
// A scripted screen-selector view: it holds the controls' state as the selector left it, plays
// the user's steps (choices, clicks, double-clicks, "Play!" or "Quit") after WM_INITDIALOG, and
// opens a real host window as the capture prompt, whose actions run one per capture pass (then
// Escape, so a capture the script never ends cannot hang the test).
#include "Platform/Host/HostScreenSelector.h"
#include "Platform/Host/HostWindowClasses.h"
#include "Platform/Host/HostWindows.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Views nest: the newest one is installed, and destroying them in reverse order puts the earlier
// one back. The object must stay alive while it is installed, since the host holds a pointer to
// it.
class ScriptedScreenSelectorView final : public host::ScreenSelectorView
{
public:
    using Step = std::function<void(ScriptedScreenSelectorView&)>;
    // EnableControl writes here for whatever control id it gets, so enabled can also belong to a
    // control that is not a combo box.
    struct Combo
    {
        std::vector<std::string> items;
        int selection = -1;
        bool enabled = true;
    };

    std::vector<Step> steps;                     // after WM_INITDIALOG, until the dialog ends
    std::vector<std::function<void(HWND)>> captureActions; // one per capture pass, in order
    std::map<int, Combo> combos;
    std::map<int, bool> checks;
    // The inverse of what ShowControl receives. A control the selector never touched reads as
    // false, which means visible.
    std::map<int, bool> hidden;
    std::map<int, RECT> rects{{host::IDC_SELECTOR_BANNER, RECT{10, 10, 410, 110}}};
    std::vector<std::string> columns;
    int columnWidth = 0;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> tabs;
    std::vector<bool> tabShown;
    int selectedTab = -1;
    int tabsDestroyed = 0;
    std::string title;
    std::string bannerPath;
    int bannerWidth = 0, bannerHeight = 0;
    std::vector<std::string> prompts;
    // One entry per capture, taken on its first timer pass: whether the dialog was still enabled
    // while the prompt was open.
    std::vector<bool> enabledDuringCapture;
    bool enabled = true;
    int result = 0;
    bool ended = false;
    int runs = 0;

    // Both classes use the default procedure, so the windows only need to exist and receive
    // records. One WindowClass value serves for both registrations, with just the name changed in
    // between.
    ScriptedScreenSelectorView()
    {
        host::WindowClass windowClass;
        windowClass.name = "ScriptedSelector";
        windowClass.procedure = &host::DefWindowProc;
        windowClass.hostOnly = true;
        host::RegisterWindowClass(windowClass);
        windowClass.name = "ScriptedCapturePrompt";
        host::RegisterWindowClass(windowClass);
        m_Window = host::CreateWindowEx(0, "ScriptedSelector", "", 0, 0, 0, 400, 300, nullptr, nullptr, nullptr);
        m_Previous = host::SetScreenSelectorView(this);
    }
    // The earlier view goes back first, so the host no longer points at this one while its window
    // and classes are taken down. The window goes before its class.
    ~ScriptedScreenSelectorView() override
    {
        host::SetScreenSelectorView(m_Previous);
        host::DestroyWindow(m_Window);
        host::UnregisterWindowClass("ScriptedSelector", nullptr);
        host::UnregisterWindowClass("ScriptedCapturePrompt", nullptr);
    }

    // ---- the user
    void Command(int id, int code = 0) { m_Procedure(*this, WM_COMMAND, WPARAM(id) | (WPARAM(code) << 16), 0); }
    // The selection is set before the command is sent because the procedure reads it back with
    // GetComboSelection while handling the change.
    void Choose(int control, int index)
    {
        combos[control].selection = index;
        Command(control, host::CBN_SELCHANGE);
    }
    // Toggles like an automatic check box: the procedure already sees the new state when the click
    // arrives.
    void Click(int control)
    {
        checks[control] = !checks[control];
        Command(control, host::BN_CLICKED);
    }
    // The notification lives on the stack and travels as a pointer in lParam, which is valid
    // because the procedure is called directly and returns before the function does.
    void DoubleClick(int row, int column)
    {
        host::SelectorNotify notify{host::IDC_SELECTOR_INPUT_LIST, host::NM_DBLCLK, row, column};
        m_Procedure(*this, host::WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    }
    void ChooseTab(int index)
    {
        selectedTab = index;
        host::SelectorNotify notify{host::IDC_SELECTOR_TABS, host::TCN_SELCHANGE, -1, -1};
        m_Procedure(*this, host::WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    }
    std::vector<std::string> Items(int control) { return combos[control].items; }
    std::string Selected(int control)
    {
        const Combo& combo = combos[control];
        return combo.selection >= 0 && size_t(combo.selection) < combo.items.size() ? combo.items[combo.selection]
                                                                                   : "<none>";
    }

    // ---- the view
    int Run(host::ScreenSelectorProc procedure) override
    {
        // Just the outcome is reset here. Tabs and prompts are appended to, so a view that runs
        // twice holds the entries of both runs.
        ++runs;
        ended = false;
        result = 0;
        m_Procedure = procedure;
        procedure(*this, WM_INITDIALOG, 0, 0);
        // A step may replace captureActions but must not change steps, because this loop is
        // iterating over that vector.
        for (const Step& step : steps)
        {
            if (ended)
                break;
            step(*this);
        }
        // Closing the window is the cancel command.
        if (!ended)
            Command(IDCANCEL);
        return result;
    }
    // Only records the result. The step that caused it still runs to its end, and Run then skips
    // the remaining steps.
    void EndDialog(int id) override
    {
        result = id;
        ended = true;
    }
    HWND GetWindow() override { return m_Window; }
    void SetTitle(const std::string& text) override { title = text; }
    void EnableDialog(bool enable) override { enabled = enable; }
    RECT GetControlRect(int control) override { return rects[control]; }
    void SetControlRect(int control, const RECT& rectangle) override { rects[control] = rectangle; }
    void ShowControl(int control, bool show) override { hidden[control] = !show; }
    void EnableControl(int control, bool enable) override { combos[control].enabled = enable; }
    void SetBanner(const std::string& path, int width, int height) override
    {
        bannerPath = path;
        bannerWidth = width;
        bannerHeight = height;
    }
    void ResetComboBox(int control) override
    {
        combos[control].items.clear();
        combos[control].selection = -1;
    }
    void AddComboItem(int control, const std::string& text) override { combos[control].items.push_back(text); }
    void SetComboSelection(int control, int index) override { combos[control].selection = index; }
    int GetComboSelection(int control) override { return combos[control].selection; }
    void SetCheck(int control, bool checked) override { checks[control] = checked; }
    bool GetCheck(int control) override { return checks[control]; }
    // A fixed width, so that the column width the selector derives from it can be checked exactly.
    int GetListClientWidth() override { return 380; }
    // Setting the columns starts the list afresh, so rows of an earlier fill do not mix with the
    // new ones.
    void SetListColumns(const std::vector<std::string>& titles, int width) override
    {
        columns = titles;
        columnWidth = width;
        rows.clear();
    }
    void AddListRow(const std::vector<std::string>& cells) override { rows.push_back(cells); }
    // at() throws on a row or column that was never added, so a wrong index fails the test.
    void SetListCell(int row, int column, const std::string& text) override { rows.at(row).at(column) = text; }
    void AddTabPage(const std::string& titleText, int) override
    {
        tabs.push_back(titleText);
        tabShown.push_back(false);
    }
    void ShowTabPage(int index, bool show) override { tabShown.at(index) = show; }
    int GetSelectedTab() override { return selectedTab; }
    void SelectTab(int index) override { selectedTab = index; }
    void DestroyTabPages() override { ++tabsDestroyed; }
    HWND OpenCapturePrompt(const std::string& prompt) override
    {
        prompts.push_back(prompt);
        HWND window = host::CreateWindowEx(0, "ScriptedCapturePrompt", "", 0, 0, 0, 200, 60, nullptr, nullptr,
                                           nullptr);
        // The timer callback carries no user pointer, so it finds its view through this static.
        // That allows one open prompt at a time.
        s_Current = this;
        m_Prompt = window;
        m_NextAction = 0;
        // A thread timer, not a posted record: the capture drains every posted record in one
        // pass, while a due timer comes once per pass.
        host::SetTimer(kTimerId, 5, &NextAction);
        return window;
    }
    void CloseCapturePrompt(HWND prompt) override
    {
        // The timer stops before the window goes, so no later pass can hand an action a destroyed
        // prompt.
        host::KillTimer(kTimerId);
        host::DestroyWindow(prompt);
        s_Current = nullptr;
    }

private:
    static constexpr uintptr_t kTimerId = 0x5E1;
    static inline ScriptedScreenSelectorView* s_Current = nullptr;

    // Runs one action per tick. With two actions, ticks 0 and 1 play them, ticks 2 and 3 leave the
    // capture time to finish, and tick 4 posts Escape, once.
    static void NextAction(HWND, UINT, uintptr_t, uint32_t)
    {
        if (s_Current == nullptr)
            return;
        ScriptedScreenSelectorView& view = *s_Current;
        if (view.m_NextAction == 0)
            view.enabledDuringCapture.push_back(view.enabled);
        if (view.m_NextAction < view.captureActions.size())
            view.captureActions[view.m_NextAction](view.m_Prompt);
        else if (view.m_NextAction == view.captureActions.size() + 2)
            // A script that never ends its capture gets Escape instead of a hang.
            host::PostMessage(view.m_Prompt, WM_KEYDOWN, VK_ESCAPE, 1);
        ++view.m_NextAction;
    }

    host::ScreenSelectorProc m_Procedure = nullptr;
    host::ScreenSelectorView* m_Previous = nullptr;
    HWND m_Window = nullptr;
    HWND m_Prompt = nullptr;
    size_t m_NextAction = 0;
};

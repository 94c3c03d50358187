/*
 * Tests how the main window's placement is saved to settings and restored at start. monitor_for
 * picks the first listed monitor that contains a test point taken from the saved geometry.
 * restore_window_geometry then sets the size, moves the window where the shell places windows, and
 * maximizes, in that order. It does nothing without a monitor list, a saved placement or a
 * matching monitor. save_window_geometry writes only real changes and skips minimized, undersized
 * or missing windows. The later tests cover showing the window, the login-start path through
 * setup_hook and its log lines, and its build error.
 */
#include "app/placement.h"

#include "app/startup.h"
#include "core/settings.h"
#include "fixtures.h"

namespace vo::testing {
namespace {

TEST(MonitorFor, TestPointRule) {
    // The primary display is at the origin, and a second one of the same size lies to its left.
    const std::vector<Monitor> two{{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
    struct Case {
        const char* name;
        WindowGeometry g;
        std::vector<Monitor> monitors;
        // The expected monitor is identified by its x, and nullopt means no monitor matches.
        std::optional<int32_t> monitor_x;
    };
    // The cases fit a test point at (x + width/2, y + 40) with inclusive left and top edges and
    // exclusive right and bottom edges. For example, x 1420 and width 1000 give 1920, which is off
    // a display of width 1920. x 1419 gives 1919, which is inside.
    const Case cases[] = {
        {"on the left display", {-1500, 100, 1200, 800}, two, -1920},
        {"top edge above the display", {100, -30, 1000, 700}, two, 0},
        {"test point on the right edge", {1920 - 500, 100, 1000, 700}, {{0, 0, 1920, 1080}}, std::nullopt},
        {"test point on the bottom edge", {100, 1080 - 40, 1000, 700}, {{0, 0, 1920, 1080}}, std::nullopt},
        {"test point one pixel inside", {1919 - 500, 1079 - 40, 1000, 700}, {{0, 0, 1920, 1080}}, 0},
        {"left edge inclusive", {-500, 0, 1000, 700}, {{0, 0, 1920, 1080}}, 0},
        {"first listed wins", {10, 10, 100, 100}, {{0, 0, 500, 500}, {0, 0, 1000, 1000}}, 0},
        {"off every display", {5000, 5000, 800, 600}, two, std::nullopt},
        {"no monitors", {0, 0, 800, 600}, {}, std::nullopt},
        {"width read as signed", {0, 0, 4294967294u, 600}, {{-10, 0, 100, 100}}, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = monitor_for(c.g, c.monitors);
        ASSERT_EQ(m.has_value(), c.monitor_x.has_value());
        if (m) {
            EXPECT_EQ(m->x, *c.monitor_x);
        }
    }
}

class Placement : public AppFixture {
protected:
    // Saves settings with only the window placement set and every other setting at its default.
    void store(std::optional<WindowGeometry> g) {
        ShellSettings s;
        s.window = g;
        ASSERT_TRUE(save_settings(paths_, s));
    }
};

// The saved position lies on the left display, which is present, so all three calls happen in the
// order size, move, maximize.
TEST_F(Placement, RestoreSetsSizeThenPositionThenMaximizes) {
    store(WindowGeometry{-1500, 100, 1200, 800, true});
    shell_.monitor_list = std::vector<Monitor>{{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
    restore_window_geometry(app_, load_settings(paths_));
    EXPECT_EQ(shell_.calls, (std::vector<std::string>{"size 1200x800 main", "move -1500,100 main", "maximize main"}));
}

// Three restores run in turn: one off every display, one with the monitor list unavailable, and
// one with no saved placement. None of them may reach the shell.
TEST_F(Placement, RestoreDoesNothingOffScreenWithoutMonitorsOrWithoutPlacement) {
    store(WindowGeometry{5000, 5000, 800, 600, false});
    restore_window_geometry(app_, load_settings(paths_));
    shell_.monitor_list = std::nullopt;
    store(WindowGeometry{0, 0, 800, 600, false});
    restore_window_geometry(app_, load_settings(paths_));
    store(std::nullopt);
    shell_.monitor_list = std::vector<Monitor>{{0, 0, 1920, 1080}};
    restore_window_geometry(app_, load_settings(paths_));
    EXPECT_TRUE(shell_.calls.empty());
}

// The first save stores what the fake shell reports: position, size and maximized state.
TEST_F(Placement, SaveStoresOnlyRealChanges) {
    shell_.position = Point{40, 50};
    shell_.size = Size{1000, 700};
    shell_.maximized = true;
    save_window_geometry(app_, read_settings(paths_));
    EXPECT_EQ(load_settings(paths_).window, (WindowGeometry{40, 50, 1000, 700, true}));

    // Same placement: the file is not written again.
    auto before = fs::last_write_time(settings_file());
    // Backdating the file by an hour makes any rewrite visible, even if it happened within the
    // filesystem's timestamp resolution.
    fs::last_write_time(settings_file(), before - std::chrono::hours(1));
    save_window_geometry(app_, read_settings(paths_));
    EXPECT_EQ(fs::last_write_time(settings_file()), before - std::chrono::hours(1));
}

// A width or height below 200 counts as tiny: 199 is skipped and 200 by 200 is saved. A skipped
// save must not even create the settings file.
TEST_F(Placement, SaveSkipsMinimizedTinyAndMissingWindows) {
    struct Case {
        const char* name;
        bool minimized;
        Size size;
        bool exists;
    };
    for (Case c : {Case{"minimized", true, {1000, 700}, true}, Case{"narrow", false, {199, 700}, true},
                   Case{"180 x 700", false, {180, 700}, true}, Case{"short", false, {1000, 199}, true},
                   Case{"no window", false, {1000, 700}, false}}) {
        SCOPED_TRACE(c.name);
        shell_.minimized = c.minimized;
        shell_.size = c.size;
        shell_.window_exists = c.exists;
        save_window_geometry(app_, read_settings(paths_));
        EXPECT_FALSE(fs::exists(settings_file()));
    }
    shell_.minimized = false;
    shell_.window_exists = true;
    shell_.size = Size{200, 200};
    save_window_geometry(app_, read_settings(paths_));
    EXPECT_TRUE(fs::exists(settings_file()));
}

// Where the shell does not place windows, there is no move call. The monitor rule still decides
// whether anything is restored, using the stored position.
TEST_F(Placement, RestoreMovesTheWindowOnlyWhereTheShellPlacesWindows) {
    const std::vector<Monitor> x11_pair{{0, 0, 1920, 1080}, {-1920, 0, 1920, 1080}};
    const std::vector<Monitor> one{{0, 0, 1920, 1080}};
    struct Case {
        const char* name;
        bool places;
        WindowGeometry saved;
        std::vector<Monitor> monitors;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"x11", true, {150, 120, 1000, 700, true}, one, {"size 1000x700 main", "move 150,120 main", "maximize main"}},
        {"wayland, size and maximized only", false, {150, 120, 1000, 700, true}, one,
         {"size 1000x700 main", "maximize main"}},
        {"wayland, not maximized", false, {150, 120, 1000, 700, false}, one, {"size 1000x700 main"}},
        {"wayland, top edge above the display", false, {100, -30, 1000, 700, false}, one, {"size 1000x700 main"}},
        // The monitor rule still decides, with the position an X11 session stored.
        {"wayland, stored on a display that is not there", false, {-1500, 100, 1200, 800, false}, one, {}},
        {"wayland, stored on the left display, which is there", false, {-1500, 100, 1200, 800, false}, x11_pair,
         {"size 1200x800 main"}},
        {"wayland, test point on the right edge", false, {1920 - 500, 100, 1000, 700, false}, one, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.saved);
        shell_.places = c.places;
        shell_.monitor_list = c.monitors;
        shell_.calls.clear();
        restore_window_geometry(app_, load_settings(paths_));
        EXPECT_EQ(shell_.calls, c.calls);
    }
}

// Where the shell does not place windows, the stored position is kept and the position is never
// read. With nothing stored, the origin is used. Where it does place windows, a failed position
// read leaves the stored placement unchanged.
TEST_F(Placement, SaveKeepsTheStoredPositionWhereTheCompositorPlacesWindows) {
    struct Case {
        const char* name;
        bool places;
        std::optional<Point> read_position;  // nothing: the read fails
        std::optional<WindowGeometry> stored;
        std::optional<WindowGeometry> after;
    };
    const Size size{1000, 700};
    const Case cases[] = {
        {"x11 stores what it reads", true, Point{40, 50}, WindowGeometry{150, 120, 800, 600, false},
         WindowGeometry{40, 50, 1000, 700, true}},
        {"x11 stores nothing when the position cannot be read", true, std::nullopt,
         WindowGeometry{150, 120, 800, 600, false}, WindowGeometry{150, 120, 800, 600, false}},
        {"wayland keeps the stored position", false, Point{40, 50}, WindowGeometry{150, 120, 800, 600, false},
         WindowGeometry{150, 120, 1000, 700, true}},
        {"wayland never asks for the position", false, std::nullopt, WindowGeometry{-1500, 100, 800, 600, false},
         WindowGeometry{-1500, 100, 1000, 700, true}},
        {"wayland with nothing stored stands in the origin", false, Point{40, 50}, std::nullopt,
         WindowGeometry{0, 0, 1000, 700, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        shell_.places = c.places;
        shell_.position = c.read_position;
        shell_.size = size;
        shell_.maximized = true;
        save_window_geometry(app_, read_settings(paths_));
        EXPECT_EQ(load_settings(paths_).window, c.after);
    }
}

// With the same stored size and maximized state, nothing is written. Flipping maximized rewrites
// the file but keeps the stored position.
TEST_F(Placement, SaveOnWaylandWritesOnlyWhenSizeOrMaximizedChanged) {
    shell_.places = false;
    store(WindowGeometry{150, 120, 1000, 700, false});
    shell_.size = Size{1000, 700};
    shell_.maximized = false;
    auto before = fs::last_write_time(settings_file()) - std::chrono::hours(1);
    fs::last_write_time(settings_file(), before);
    save_window_geometry(app_, read_settings(paths_));
    EXPECT_EQ(fs::last_write_time(settings_file()), before);

    shell_.maximized = true;
    save_window_geometry(app_, read_settings(paths_));
    EXPECT_NE(fs::last_write_time(settings_file()), before);
    EXPECT_EQ(load_settings(paths_).window, (WindowGeometry{150, 120, 1000, 700, true}));
}

// Restoring from minimized comes first, then showing, then focusing. The click test in the
// notifications file expects this same sequence.
TEST_F(Placement, ShowMainWindowRestoresShowsAndFocusesInOrder) {
    shell_.visible = false;
    shell_.minimized = true;
    show_main_window(app_);
    EXPECT_EQ(shell_.calls, (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
    EXPECT_TRUE(shell_.visible);
    EXPECT_FALSE(shell_.minimized);
}

// On a login start, a tray that is enabled with a host present hides the window; every other
// combination minimizes it. The tray host line is logged only when the tray is enabled.
TEST_F(Placement, LoginStartHidesInTheTrayWhereAHostShowsItAndMinimizesOtherwise) {
    struct Case {
        bool tray;
        bool host;
        const char* last_call;
        const char* host_line;  // the tray host's state, told when the tray is on
    };
    const Case cases[] = {
        {true, true, "hide main", "co khay he thong: bam dong se an cua so vao khay\n"},
        {true, false, "minimize main", "khong co khay he thong: bam dong se thu nho cua so\n"},
        {false, true, "minimize main", ""},
        {false, false, "minimize main", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tray ? "tray" : "no tray") + (c.host ? ", host" : ", no host"));
        ShellSettings s;
        s.tray_enabled = c.tray;
        ASSERT_TRUE(save_settings(paths_, s));
        shell_.calls.clear();
        shell_.tray_host = c.host;
        // These values feed the desktop facts line that is expected in the log below.
        shell_.desktop_look = {true, "Adwaita", 2};
        // The log is removed so each case's expected text starts from an empty file.
        fs::remove(data_dir() / "logs" / "vo.log");
        app_.args = {"/usr/bin/morvessin", "--tu-khoi-dong"};
        ASSERT_TRUE(setup_hook(app_, {}));
        EXPECT_EQ(shell_.calls.back(), c.last_call);
        // The host line gets the timestamp prefix only when the case has one, so an empty line is
        // not emitted.
        const std::string host_line = *c.host_line ? "[1760000000] " + std::string(c.host_line) : "";
        // The desktop's facts follow the first line, once the window that gives the scale exists.
        const std::string facts = std::string("[1760000000] moi truong: phien khong ro, ban lam viec khong ro, khay ") +
                                  (c.host ? "co" : "khong") + ", giao dien toi (Adwaita), ti le 2\n";
        EXPECT_EQ(vo_log(), "[1760000000] mo vo 0.1.43 (linux x86_64)\n" + facts + host_line +
                                "[1760000000] mo cung may\n");
    }
}

// The flag must equal a whole argument, and the first element counts as well. Prefixes, suffixes
// and =value forms do not match.
TEST(LoginArgument, MatchedOnlyAsAWholeArgument) {
    EXPECT_TRUE(is_login_start({"morvessin", "--tu-khoi-dong"}));
    EXPECT_TRUE(is_login_start({"--tu-khoi-dong"}));
    EXPECT_FALSE(is_login_start({"morvessin", "--tu-khoi-dong=1"}));
    EXPECT_FALSE(is_login_start({"morvessin", "-tu-khoi-dong"}));
    EXPECT_FALSE(is_login_start({"morvessin", "x--tu-khoi-dong"}));
}

// When the shell fails to build the window, setup_hook returns that error text unchanged.
TEST_F(Placement, SetupHookBuildErrorIsReturned) {
    shell_.build_error = "no display";
    auto r = setup_hook(app_, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no display");
}

}  // namespace
}  // namespace vo::testing

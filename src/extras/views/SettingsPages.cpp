/*
 * Builds the pages of the settings window from the shared form controls. On all but the About page
 * the rows read and write one AppState through small lambdas, so a change made elsewhere shows up
 * here as well. The weather, sky and dock pages ask a rules function once which rows the season
 * has, then ask it again inside followChanges to learn which of them are enabled. The two event
 * pages prepare their program whenever they are shown. The About page works on the Updater and the
 * build information instead. State, season and updater are held by reference or pointer and must
 * outlive the pages.
 */
#include "extras/views/SettingsPages.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "events/CenterpieceViewModel.h"
#include "events/CollectionModel.h"
#include "events/views/CenterpieceView.h"
#include "events/views/CollectionView.h"
#include "events/views/PaperStyle.h"
#include "extras/BuildInfo.h"
#include "extras/CursorController.h"
#include "extras/Updater.h"
#include "platform/Clock.h"
#include "stage/DockAXReader.h"
#include "state/AppState.h"
#include "state/CursorSet.h"
#include "state/EventProgram.h"
#include "state/Season.h"
#include "state/SeasonStrings.h"
#include "state/Store.h"

namespace tevra {

namespace {

// A row "title ... widget".
QWidget* labelledRow(const QString& title, QWidget* control) {
    // The title takes the spare width and the control keeps its natural one. The margins are those
    // of the other rows, so the time rows line up with the switches above them.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(new QLabel(title), 1);
    layout->addWidget(control);
    return row;
}

// Gives the widget back under its own type, so a row can be named in the middle of an addRow()
// call and still be kept as a SwitchRow or an ActionRow.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

}  // namespace

// ---- General ----

GeneralSettingsPage::GeneralSettingsPage(AppState& state, QWidget* parent) : SettingsForm(parent) {
    setObjectName("generalPage");
    // The lambdas below outlive this constructor, so they capture this pointer by value instead of
    // a reference to a local.
    AppState* s = &state;
    FormSection* top = addSection();
    top->addRow(named(new SwitchRow(
                          "Weather", "Everything Tevra draws on the desktop. Also in the menu bar.",
                          [s] { return s->isEnabled(); }, [s](bool v) { s->setIsEnabled(v); }),
                      "weather"));
    top->addRow(named(new SwitchRow(
                          "Sound effects", "", [s] { return s->soundEffects(); }, [s](bool v) { s->setSoundEffects(v); }),
                      "soundEffects"));

    FormSection* displays = named(addSection("Displays"), "displays");
    displays->addRow(new SwitchRow(
        "Show over full-screen apps", "", [s] { return s->showOverFullScreen(); },
        [s](bool v) { s->setShowOverFullScreen(v); }));
    displays->addRow(new SwitchRow(
        "Hide while screen sharing", "", [s] { return s->hideWhileSharing(); },
        [s](bool v) { s->setHideWhileSharing(v); }));
    displays->addRow(new SwitchRow(
        "Show in screenshots", "", [s] { return s->showInScreenshots(); },
        [s](bool v) { s->setShowInScreenshots(v); }));

    FormSection* quiet = named(addSection("Quiet"), "quiet");
    quiet->addRow(new SwitchRow(
        "Calmer during calls", "While a camera or microphone is in use: light snowfall, no sounds, no visitors.",
        [s] { return s->quietDuringCalls(); }, [s](bool v) { s->setQuietDuringCalls(v); }));
    quiet->addRow(named(new SwitchRow(
                            "Quiet hours", "The same calm every day between these times.",
                            [s] { return s->quietHours(); }, [s](bool v) { s->setQuietHours(v); }),
                        "quietHours"));
    // The two times are stored separately and nothing here compares them, so From may be later
    // than To, as in 22:00 to 07:00.
    QWidget* from = labelledRow("From", timePicker("quietFrom", [s] { return s->quietFrom(); },
                                                   [s](int64_t m) { s->setQuietFrom(m); }));
    QWidget* to = labelledRow("To", timePicker("quietTo", [s] { return s->quietTo(); },
                                               [s](int64_t m) { s->setQuietTo(m); }));
    quiet->addRow(from);
    quiet->addRow(to);
    finish();

    // Comes after the rows are added, for two reasons: setVisible(true) on a row without a parent
    // would open it as a window, and the line above a row follows it only once addRow() has
    // installed its filter. Disabling a section dims all the rows in it, so the rows need no flag
    // of their own.
    followChanges(this, [s, displays, quiet, from, to] {
        const GeneralRows rows = generalRows(*s);
        displays->setEnabled(rows.displaysEnabled);
        quiet->setEnabled(rows.quietEnabled);
        from->setVisible(rows.showsTimes);
        to->setVisible(rows.showsTimes);
    });
}

// Edits a setting kept as minutes since midnight. The picker is both the context of the connection
// and the owner of the refresh, so both end with it.
QTimeEdit* GeneralSettingsPage::timePicker(const char* name, std::function<int64_t()> read,
                                           std::function<void(int64_t)> write) {
    auto* picker = named(new QTimeEdit, name);
    picker->setDisplayFormat("HH:mm");
    // 22:30 is written as 22 times 60 plus 30, which is 1350. Seconds are dropped, and the display
    // format does not offer them.
    connect(picker, &QTimeEdit::timeChanged, picker, [write](QTime t) { write(int64_t(t.hour()) * 60 + t.minute()); });
    followChanges(picker, [picker, read = std::move(read)] {
        const Calendar calendar = Calendar::current();
        // The way back goes through a date: the minute is placed on a day with the current clock
        // and calendar, and the hour and minute are then read from that date. Clock and calendar
        // are fetched anew on each run, so a refresh does not work with old ones.
        const Date date = dateForMinuteOfDay(read(), Clock::current().now(), calendar);
        const auto c = calendar.components(date);
        // Without the block, setTime() would send the shown time back through timeChanged(). That
        // matters most for the midnight fallback, used when the calendar yields no components: it
        // is only displayed and does not overwrite the setting.
        const QSignalBlocker block(picker);
        picker->setTime(c ? QTime(c->hour, c->minute) : QTime(0, 0));
    });
    return picker;
}

// ---- Weather ----

SwitchRow* WeatherSettingsPage::titleHintToggle(const std::string& title, const std::string& hint,
                                                std::function<bool()> read, std::function<void(bool)> write) {
    return new SwitchRow(title, hint, std::move(read), std::move(write));
}

// The season decides which rows are built, and that is settled once, here. The state decides which
// of them are enabled, and that is followed for as long as the page lives. A row the season lacks
// is left out altogether and not merely dimmed.
WeatherSettingsPage::WeatherSettingsPage(AppState& state, const Season& season, QWidget* parent)
    : SettingsForm(parent) {
    setObjectName("weatherPage");
    AppState* s = &state;
    const SeasonStrings& t = season.strings();
    const WeatherRows has = weatherRows(state, season);
    // The banner shows itself only if it has a parent, so it is given the form's content widget,
    // which the SettingsForm constructor has already made. Added first, it stands above the
    // sections.
    addWidget(new WeatherOffBanner(state, widget()));
    // The sections that are dimmed and enabled together. The banner and the reset row are left out
    // of this list, so their buttons are not dimmed with the rest.
    std::vector<QWidget*> sections;

    FormSection* falling = addSection("Falling");
    sections.push_back(falling);
    falling->addRow(new SwitchRow(
        t.behindWindows, "", [s] { return s->fallBehindWindows(); }, [s](bool v) { s->setFallBehindWindows(v); }));
    falling->addRow(named(new PercentSlider(
                              t.particleSize, [s] { return s->particleSize(); },
                              [s](double v) { s->setParticleSize(v); }, 0.6, 1.6),
                          "particleSize"));
    // The range starts at 0.3, so the slider cannot write a fall that is fully transparent. Its
    // middle, step 500, writes 0.3 + 0.35 = 0.65.
    falling->addRow(named(new PercentSlider(
                              "Opacity", [s] { return s->particleOpacity(); },
                              [s](double v) { s->setParticleOpacity(v); }, 0.3, 1.0),
                          "particleOpacity"));

    FormSection* settling = addSection("Settling");
    sections.push_back(settling);
    settling->addRow(new SwitchRow(
        t.groundPiles, "", [s] { return s->groundDrift(); }, [s](bool v) { s->setGroundDrift(v); }));
    settling->addRow(named(new PercentSlider(
                               t.pileDepth, [s] { return s->pileDepth(); }, [s](double v) { s->setPileDepth(v); },
                               0.5, 2.0),
                           "pileDepth"));
    settling->addRow(new SwitchRow(
        t.melts, "", [s] { return s->pilesMelt(); }, [s](bool v) { s->setPilesMelt(v); }));
    settling->addRow(new SwitchRow(
        t.sweep, "", [s] { return s->cursorSweeps(); }, [s](bool v) { s->setCursorSweeps(v); }));
    // Kept in a variable because this row has an enabled flag of its own, besides that of its
    // section. Rows without one are handed straight to addRow().
    auto* widgets = named(new SwitchRow(
                              t.settleOnWidgets, "", [s] { return s->settleOnWidgets(); },
                              [s](bool v) { s->setSettleOnWidgets(v); }),
                          "settleOnWidgets");
    settling->addRow(widgets);
    if (has.hasWindowCap)
        settling->addRow(named(new SwitchRow(
                                   t.windowCap, "", [s] { return s->windowCaps(); }, [s](bool v) { s->setWindowCaps(v); }),
                               "windowCaps"));
    // Stays null in a season without this row. The refresh at the end captures the pointer by
    // value, so it must have its final value before that lambda is made.
    SwitchRow* eaves = nullptr;
    if (has.hasEaveHangers) {
        eaves = named(new SwitchRow(
                          t.eaveHangers, "", [s] { return s->eaveHangers(); }, [s](bool v) { s->setEaveHangers(v); }),
                      "eaveHangers");
        settling->addRow(eaves);
    }

    SwitchRow* sweeper = nullptr;
    ActionRow* sweeperNow = nullptr;
    SwitchRow* figures = nullptr;
    // The rows inside depend on this flag as well as on their own: a season that has a sweeper but
    // no ground section would get neither the section nor the row.
    if (has.hasGroundSection) {
        FormSection* ground = addSection("On the ground");
        sections.push_back(ground);
        if (has.hasSweeper) {
            sweeper = named(new SwitchRow(
                                t.sweeper, "", [s] { return s->groundSweeper(); }, [s](bool v) { s->setGroundSweeper(v); }),
                            "groundSweeper");
            ground->addRow(sweeper);
            // The button acts at once through the state and changes no switch. Its pointer is kept
            // apart from the sweeper's, as the two rows are enabled by different rules.
            sweeperNow = named(new ActionRow(t.sweeperNow, [s] { sendPloughNow(*s); }), "sweeperNow");
            ground->addRow(sweeperNow);
        }
        if (has.hasPileFigure) {
            figures = named(titleHintToggle(t.pileFigure, t.pileFigureHint, [s] { return s->pileFigures(); },
                                            [s](bool v) { s->setPileFigures(v); }),
                            "pileFigures");
            ground->addRow(figures);
        }
    }
    if (has.hasCompanion) {
        FormSection* companion = addSection("Companion");
        sections.push_back(companion);
        companion->addRow(titleHintToggle(t.companion, t.companionHint, [s] { return s->companion(); },
                                          [s](bool v) { s->setCompanion(v); }));
    }
    if (has.hasCountdown) {
        FormSection* countdown = addSection("Countdown");
        sections.push_back(countdown);
        countdown->addRow(titleHintToggle(t.countdown, t.countdownHint, [s] { return s->countdownCard(); },
                                          [s](bool v) { s->setCountdownCard(v); }));
    }
    // Stays operable while the weather is off.
    addSection()->addRow(named(new ActionRow("Reset to Defaults", [s] { resetToDefaults(*s); }), "reset"));
    finish();

    // Runs now and after each change of what the rules read. Qt combines the flags of a widget and
    // its parents, so a row enabled here still looks dimmed and takes no input while its section
    // is disabled. The order of these calls therefore does not matter. The optional rows are
    // tested for null because the season may have none of them.
    followChanges(this, [s, &season, sections, widgets, eaves, sweeper, sweeperNow, figures] {
        const WeatherRows rows = weatherRows(*s, season);
        for (QWidget* section : sections) section->setEnabled(rows.sectionsEnabled);
        widgets->setEnabled(rows.widgetsEnabled);
        if (eaves) eaves->setEnabled(rows.eaveHangersEnabled);
        if (sweeper) sweeper->setEnabled(rows.sweeperEnabled);
        if (sweeperNow) sweeperNow->setEnabled(rows.sweeperNowEnabled);
        if (figures) figures->setEnabled(rows.pileFiguresEnabled);
    });
}

// ---- Sky ----

SkySettingsPage::SkySettingsPage(AppState& state, const Season& season, QWidget* parent) : SettingsForm(parent) {
    setObjectName("skyPage");
    AppState* s = &state;
    const SeasonStrings& t = season.strings();
    // Asked once for what the season has. With neither a sleigh nor fireworks the page holds
    // nothing but the banner.
    const SkyRows has = skyRows(state, season);
    addWidget(new WeatherOffBanner(state, widget()));
    FormSection* sleigh = nullptr;
    ActionRow* sleighNow = nullptr;
    if (has.hasSleigh) {
        sleigh = addSection();
        sleigh->addRow(named(new SwitchRow(
                                 t.skyFlyer, t.skyFlyerHint, [s] { return s->skyFlyer(); },
                                 [s](bool v) { s->setSkyFlyer(v); }),
                             "skyFlyer"));
        // Kept because the button can be dimmed while the switch above it stays usable. The
        // fireworks button has no such flag and follows its section alone.
        sleighNow = named(new ActionRow(t.skyFlyerNow, [s] { sendSleighNow(*s); }), "skyFlyerNow");
        sleigh->addRow(sleighNow);
    }
    FormSection* fireworks = nullptr;
    if (has.hasFireworks) {
        fireworks = addSection();
        fireworks->addRow(named(new SwitchRow(
                                    t.skyShow, t.skyShowHint, [s] { return s->skyShow(); },
                                    [s](bool v) { s->setSkyShow(v); }),
                                "skyShow"));
        // Pressed with the fireworks off it asks anyway; the show itself declines.
        fireworks->addRow(named(new ActionRow(t.skyShowNow, [s] { fireworksNow(*s); }), "skyShowNow"));
    }
    finish();
    // Both sections share one flag, and the sleigh button has a second one. A row or section that
    // was not built is null here and is skipped.
    followChanges(this, [s, &season, sleigh, sleighNow, fireworks] {
        const SkyRows rows = skyRows(*s, season);
        if (sleigh) sleigh->setEnabled(rows.sectionsEnabled);
        if (sleighNow) sleighNow->setEnabled(rows.sleighNowEnabled);
        if (fireworks) fireworks->setEnabled(rows.sectionsEnabled);
    });
}

// ---- Screen & Dock ----

EdgesSettingsPage::EdgesSettingsPage(AppState& state, const Season& season, AccessibilityTrust trust,
                                     QWidget* parent)
    : SettingsForm(parent), m_state(state), m_trust(std::move(trust)) {
    // From here on only the member m_trust may be used, since the parameter has been moved from.
    // The page keeps it, together with the state, for showEvent() and for the switch that asks for
    // the exact size.
    setObjectName("edgesPage");
    AppState* s = &state;
    const SeasonStrings& t = season.strings();
    const EdgesRows has = edgesRows(state, season);
    addWidget(new WeatherOffBanner(state, widget()));

    // These three are set together or not at all, so the refresh tests the section alone before it
    // uses the other two.
    FormSection* menuBar = nullptr;
    QWidget* along = nullptr;
    QWidget* bow = nullptr;
    if (has.hasMenuBarSection) {
        menuBar = addSection("Menu bar");
        menuBar->addRow(named(new SwitchRow(
                                  t.menuBarDrape, "", [s] { return s->menuBarDrape(); },
                                  [s](bool v) { s->setMenuBarDrape(v); }),
                              "menuBarDrape"));
        // Turns a flag into a choice and back: index 0 is false, the top alone, and index 1 is
        // true, the sides as well. Reordering the texts would reverse the setting's meaning.
        along = named(new ChoiceRow(
                          "Along", {"The top", "The top and both sides"}, [s] { return s->menuBarDrapeSides() ? 1 : 0; },
                          [s](int i) { s->setMenuBarDrapeSides(i == 1); }),
                      "menuBarAlong");
        menuBar->addRow(along);
        // No X11 monitor has a notch; the switch stays for the garland's sake.
        bow = named(new SwitchRow(
                        t.notchBow, "On screens with a notch.", [s] { return s->notchBow(); },
                        [s](bool v) { s->setNotchBow(v); }),
                    "notchBow");
        menuBar->addRow(bow);
    }

    // Made without a condition, unlike the menu bar section, because the exact size row below
    // belongs here whatever the season has.
    FormSection* dock = addSection("Dock");
    QWidget* dockAlong = nullptr;
    if (has.hasDockDrape) {
        dock->addRow(named(new SwitchRow(
                               t.dockDrape, "", [s] { return s->dockDrape(); }, [s](bool v) { s->setDockDrape(v); }),
                           "dockDrape"));
        // Three choices do not fit one flag, so a pair of helpers translates between the state and
        // the index. The order of the texts has to match the numbering that both helpers use.
        dockAlong = named(new ChoiceRow(
                              "Along", {"The top", "The top, with short ends", "All the way round"},
                              [s] { return dockDrapeChoice(*s); }, [s](int i) { setDockDrapeChoice(*s, i); }),
                          "dockAlong");
        dock->addRow(dockAlong);
    }
    if (has.hasDockPile)
        dock->addRow(named(new SwitchRow(
                               t.dockPile, "", [s] { return s->dockPile(); }, [s](bool v) { s->setDockPile(v); }),
                           "dockPile"));
    // The write goes through setExactDock() and not straight to the state, because it needs the
    // access check too. Capturing the page is sound, as the row is a child of it and the
    // connection ends with the row.
    auto* exact = named(new SwitchRow(
                            "Exact Dock size", has.exactDockHint, [s] { return s->dockExact(); },
                            [this, s](bool v) { setExactDock(*s, v, m_trust); }),
                        "dockExact");
    dock->addRow(exact);
    auto* open = named(new ActionRow("Open Accessibility Settings\u2026", [] { DockAXWatcher::openAccessibilitySettings(); }),
                       "openAccessibility");
    dock->addRow(open);
    finish();

    // Besides enabling rows, this refresh replaces the hint below the exact size switch and shows
    // or hides the button for the settings. A hidden button takes its dividing line with it,
    // because it was added as a later row of the section.
    followChanges(this, [s, &season, menuBar, along, bow, dock, dockAlong, exact, open] {
        const EdgesRows rows = edgesRows(*s, season);
        if (menuBar) {
            menuBar->setEnabled(rows.sectionsEnabled);
            along->setEnabled(rows.menuBarOptionsEnabled);
            bow->setEnabled(rows.menuBarOptionsEnabled);
        }
        dock->setEnabled(rows.sectionsEnabled);
        if (dockAlong) dockAlong->setEnabled(rows.dockPickerEnabled);
        exact->setDescription(rows.exactDockHint);
        open->setVisible(rows.showsOpenAccessibility);
    });
}

// Access can change outside the program while the page is out of view, so it is looked up again
// whenever the page is shown. The base class handles the event first.
void EdgesSettingsPage::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    refreshDockAccess(m_state, m_trust);
}

// ---- Pointer ----

PointerPreview::PointerPreview(const CursorSet& set, std::function<double()> size, QWidget* parent)
    : QWidget(parent), m_set(set) {
    // Cells are made once, one for each pointer in the order of the set, and refresh() relies on
    // that: cell i shows pointer i. The stretches before and after the cells keep them centred.
    setObjectName("pointerPreview");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(18);
    layout->addStretch(1);
    for (const SeasonPointer& p : set.pointers) {
        auto* cell = new QLabel;
        // The length is passed along with the data, so the text does not have to end in a null
        // character.
        cell->setToolTip(QString::fromUtf8(rawValue(p.role).data(), int(rawValue(p.role).size())));
        cell->setScaledContents(true);
        layout->addWidget(cell, 0, Qt::AlignVCenter);
        m_cells.push_back(cell);
    }
    layout->addStretch(1);
    // The layout's margins of 4 above and 4 below take 8 of this, which leaves at least 44 for the
    // pictures.
    setMinimumHeight(44 + 8);
    // Comes last, since the first run happens at once and needs the cells. Calling size() inside
    // the tracked function is what makes the preview follow the slider; a size read outside would
    // stay as it was.
    followChanges(this, [this, size = std::move(size)] { refresh(size()); });
}

void PointerPreview::refresh(double size) {
    const double dpr = devicePixelRatioF();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const SeasonPointer& p = m_set.pointers[i];
        const Image picture = AssetName::image(p.image);
        // The cell gets its size from the pointer's own height, the chosen size and the picture's
        // pixel dimensions. Only the label is resized; the picture is passed on in its full
        // resolution, so growing again after shrinking loses no detail.
        const Size cell = pointerCellSize(p.height, size, picture.pixelWidth(), picture.pixelHeight());
        // The label stretches the picture smoothly to its fixed size.
        QPixmap pixmap = QPixmap::fromImage(toQImage(picture));
        pixmap.setDevicePixelRatio(dpr);
        m_cells[i]->setPixmap(pixmap);
        // Widgets have whole-number sizes, so the result is rounded to the nearest: 31.5 becomes
        // 32, where a plain conversion would cut it to 31.
        m_cells[i]->setFixedSize(int(std::lround(cell.width)), int(std::lround(cell.height)));
    }
}

PointerSettingsPage::PointerSettingsPage(AppState& state, const Season& season, bool registryAvailable,
                                         QWidget* parent)
    : SettingsForm(parent) {
    setObjectName("pointerPage");
    AppState* s = &state;
    const SeasonStrings& t = season.strings();
    addWidget(new WeatherOffBanner(state, widget()));
    FormSection* section = nullptr;
    QWidget* size = nullptr;
    // A season without pointers counts as having its pictures, since nothing is missing then. That
    // leaves three cases: no pointers and no section, pointers with pictures and a preview, or
    // pointers without pictures, which get the note and a dimmed section with no preview.
    const bool picturesAvailable = !season.cursors() || CursorController::picturesShipped(*season.cursors());
    if (season.cursors() && !picturesAvailable) {
        // Said before the switch, which stays dimmed: nothing would happen if it were turned on.
        FormSection* missing = addSection();
        QWidget* text = noteLabel("exclamationmark.triangle",
                                  "The seasonal pointers aren't available: their pictures are not installed.");
        text->setContentsMargins(12, 8, 12, 8);
        text->setObjectName("pointerMissing");
        missing->addRow(text);
    }
    if (season.cursors()) {
        section = addSection();
        section->addRow(named(new SwitchRow(
                                  t.cursors, t.cursorsHint, [s] { return s->seasonalPointer(); },
                                  [s](bool v) { s->setSeasonalPointer(v); }),
                              "seasonalPointer"));
        size = named(new PercentSlider(
                         "Size", [s] { return s->pointerSize(); }, [s](double v) { s->setPointerSize(v); }, 0.75, 1.5),
                     "pointerSize");
        section->addRow(size);
        // The preview loads the pictures, so it is left out when they are not installed. It reads
        // the same setting as the slider above and follows it while it is dragged.
        if (picturesAvailable)
            section->addRow(new PointerPreview(*season.cursors(), [s] { return s->pointerSize(); }));
    }
    // Does not depend on the season: the note is added even on a page without a pointer section.
    if (!registryAvailable) {
        // The other system's wording would name it; here it is the X server that declines.
        FormSection* note = addSection();
        QWidget* text = noteLabel("exclamationmark.triangle", "This X server doesn't let Tevra change the pointer.");
        text->setContentsMargins(12, 8, 12, 8);
        text->setObjectName("pointerNote");
        note->addRow(text);
    }
    finish();
    // The two availability flags are captured by value, as found when the page was built. The
    // refresh follows the settings only, so a page must be built anew to take account of a change
    // in either flag.
    followChanges(this, [s, &season, registryAvailable, picturesAvailable, section, size] {
        const PointerRows rows = pointerRows(*s, season, registryAvailable, picturesAvailable);
        if (section) section->setEnabled(rows.sectionEnabled);
        if (size) size->setEnabled(rows.sizeEnabled);
    });
}

// ---- Event pages ----

PageBar::PageBar(AppState& state, QWidget* content, QWidget* parent) : QWidget(parent) {
    setObjectName("pageBar");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(20, 12, 20, 12);
    inner->setSpacing(8);
    auto* notice = new QWidget(this);
    notice->setObjectName("pageBarNotice");
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(noteLabel("pause.circle", "The weather is off, so nothing shows on the desktop."), 1);
    auto* turnOn = named(new QPushButton("Turn On"), "turnOn");
    row->addWidget(turnOn);
    inner->addWidget(notice);
    // The inner layout belongs to no widget until the outer one takes it in, so the content gets
    // its parent here. The bar owns it from now on and deletes it with itself.
    content->setParent(this);
    inner->addWidget(content);
    outer->addLayout(inner);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    outer->addWidget(divider);
    AppState* s = &state;
    connect(turnOn, &QPushButton::clicked, this, [s] { s->setIsEnabled(true); });
    // Only the content is disabled. The notice with its button lies beside it and not inside it,
    // so Turn On can still be pressed, which hides the notice and enables the content again
    // through this refresh.
    followChanges(this, [s, notice, content] {
        const bool off = pageBarNotice(*s);
        notice->setVisible(off);
        content->setEnabled(!off);
    });
}

EventPage::EventPage(const EventProgram& program, QWidget* parent) : QWidget(parent), m_program(program) {}

// Building the page prepares nothing; that waits until the page is shown, and is repeated each
// time it is shown again.
void EventPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    prepareEvents(m_program);
}

// The season must have an advent program: it is dereferenced here for the base class, before the
// body could test it.
CollectionSettingsPage::CollectionSettingsPage(AppState& state, const Season& season, QWidget* parent)
    : EventPage(*season.advent(), parent) {
    setObjectName("collectionPage");
    AppState* s = &state;
    const EventProgram& program = *season.advent();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without keepsakes there is no bar at all, and so no notice about the weather on this page
    // either. The collection then fills the whole page.
    if (CollectionModel::showsKeepsakeRow(program)) {
        const SeasonStrings& t = season.strings();
        auto* toggle = named(new SwitchRow(
                                 t.keepsakes, t.keepsakesHint, [s] { return s->keepsakes(); },
                                 [s](bool v) { s->setKeepsakes(v); }),
                             "keepsakes");
        // The bar has margins of 20 and 12 around its content. The row's own margins are removed
        // so that the two do not add up.
        toggle->layout()->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PageBar(state, toggle));
    }
    layout->addWidget(new CollectionView(program, Store::shared(), false), 1);
}

// Needs both an advent program and a centerpiece, as each is dereferenced without a test. Choose
// this page only for a season that has the two.
DecorateSettingsPage::DecorateSettingsPage(AppState& state, const Season& season, QWidget* parent)
    : EventPage(*season.advent(), parent) {
    setObjectName("decoratePage");
    AppState* s = &state;
    const SeasonStrings& t = season.strings();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toggle = named(new SwitchRow(
                             t.centerpiece, t.centerpieceHint, [s] { return s->centerpiece(); },
                             [s](bool v) { s->setCenterpiece(v); }),
                         "centerpiece");
    toggle->layout()->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageBar(state, toggle));
    // The tree stands 340 pt here, so the page fits the window's default size; its own window has
    // room for 460.
    auto model = std::make_shared<CenterpieceViewModel>(*season.centerpiece(), season.id().rawValue, t.centerpieceTitle,
                                                        *season.advent(), Store::shared(), 340, false);
    // Only narrower than the default size does the decorating view scroll.
    auto* scroll = new QScrollArea;
    // Lets the view grow with the page. Scroll bars appear once the page is smaller than the
    // view's minimum size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new CenterpieceView(std::move(model)));
    layout->addWidget(scroll, 1);
}

// ---- About ----

AboutSettingsPage::AboutSettingsPage(QWidget* parent) : AboutSettingsPage(Updater::shared(), parent) {}

// Takes the updater as an argument, so the page can be built over one other than the shared one.
AboutSettingsPage::AboutSettingsPage(Updater& updater, QWidget* parent) : SettingsForm(parent), m_updater(updater) {
    setObjectName("aboutPage");
    UpdaterController* controller = updater.controller();
    // Set before the switch is made, because the row reads it in its constructor. The framework is
    // asked only when configured and present; otherwise the switch starts in the off position.
    m_autoUpdates = updater.isConfigured() && controller && controller->automaticallyChecksForUpdates();

    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 4 + 8, 12, 4 + 8);
    row->setSpacing(14);
    auto* icon = new QLabel;
    const double dpr = devicePixelRatioF();
    // The picture is null if the application has no window icon. A snowflake is then drawn at the
    // same 56 by 56, so the header keeps its layout.
    QPixmap picture = QApplication::windowIcon().pixmap(QSize(56, 56), dpr);
    if (picture.isNull()) {
        picture = QPixmap::fromImage(symbolQImage("snowflake", Color::rgba(0.25, 0.55, 0.95), 56, dpr));
        picture.setDevicePixelRatio(dpr);
    }
    icon->setPixmap(picture);
    icon->setFixedSize(56, 56);
    row->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel("Tevra");
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    name->setFont(big);
    names->addWidget(name);
    auto* version = named(new QLabel(QString::fromStdString("Version " + versionText(&BuildInfo::info()))), "version");
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(version);
    row->addLayout(names, 1);
    addSection()->addRow(header);

    // The rows are added whether or not updates are possible. Without a configured updater the
    // section is dimmed below and not removed.
    FormSection* updates = named(addSection("Updates"), "updates");
    updates->addRow(named(new SwitchRow(
                              "Check for updates automatically", "", [this] { return m_autoUpdates; },
                              [this](bool on) {
                                  // The page's own copy is changed first, since that is what the
                                  // switch reads; the framework's value is fetched only once, when
                                  // the page is built.
                                  m_autoUpdates = on;
                                  // Only a change by the user reaches the framework.
                                  if (UpdaterController* c = m_updater.controller())
                                      c->setAutomaticallyChecksForUpdates(on);
                              }),
                          "autoUpdates"));
    auto* check = named(new ActionRow("Check for Updates\u2026",
                                      [this] {
                                          // The button is dimmed by a flag that can be set from
                                          // outside, so the press makes its own check that there
                                          // is a controller to ask. Without one it does nothing.
                                          if (m_updater.isConfigured() && m_updater.controller())
                                              m_updater.controller()->checkForUpdates();
                                      }),
                        "checkForUpdates");
    updates->addRow(check);
    // Acts together with the refresh at the end: the check button is usable only if the updater is
    // configured and also reports that it can check now.
    updates->setEnabled(updater.isConfigured());

    // The website and the credits are the product's to supply; until then they are not shown.
    if (!BuildInfo::website().empty()) {
        // The link's text is the host name if there is one, otherwise the full address.
        const QString host = QString::fromStdString(BuildInfo::websiteHost().empty() ? BuildInfo::website()
                                                                                     : BuildInfo::websiteHost());
        // Both values go into one arg() call, which fills the markers in a single pass. In chained
        // calls a sequence such as %20 inside the address would be taken for a marker itself.
        auto* link = new QLabel(QString("<a href=\"%1\">%2</a>")
                                    .arg(QString::fromStdString(BuildInfo::website()).toHtmlEscaped(), host.toHtmlEscaped()));
        link->setOpenExternalLinks(true);
        link->setContentsMargins(12, 8, 12, 8);
        addSection()->addRow(link);
    }
    const BuildInfo::Credit credit = BuildInfo::credit();
    if (!credit.empty()) {
        // Escapes the characters that mean something in HTML, including the double quote, so a
        // title or an address cannot end its tag or attribute early.
        auto q = [](const std::string& x) { return QString::fromStdString(x).toHtmlEscaped(); };
        auto* text = new QLabel(QString("\u201C%1\u201D by %2<br><small><a href=\"%3\">%4</a> \u00B7 "
                                        "<a href=\"%5\">%6</a> \u00B7 rigged, animated and rendered for Tevra</small>")
                                    .arg(q(credit.title), q(credit.author), q(credit.page), q(credit.site),
                                         q(credit.licencePage), q(credit.licence)));
        text->setOpenExternalLinks(true);
        text->setContentsMargins(12, 8, 12, 8);
        addSection("Credits")->addRow(text);
    }
    finish();
    Updater* u = &updater;
    // Follows the updater's observed flag, which is false until the framework's first value
    // arrives, so the button starts dimmed and comes to life without the page being rebuilt.
    followChanges(this, [u, check] { check->setEnabled(u->canCheckForUpdates()); });
}

}  // namespace tevra

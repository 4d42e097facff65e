#pragma once
// The pieces the settings pages are made of: a scrolling grouped form of sections, a switch, a
// labelled switch row, a picker row, the weather-off banner, a row with one button and a slider
// with its percent readout. A bound control reads its setting in a tracking scope and writes it
// only when the user changes the control, never while it is being set from the setting.
// Main thread.

#include <QAbstractButton>
#include <QFrame>
#include <QScrollArea>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace tevra {

class AppState;

// Runs `refresh` now and again after every change of what it read, while `owner` lives.
void followChanges(QObject* owner, std::function<void()> refresh);

// A two-state switch drawn as a rounded track with a knob.
class ToggleSwitch final : public QAbstractButton {
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One rounded group of rows, with its header above it when it has one.
class FormSection final : public QWidget {
public:
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);
    // Adds a row below the last one, with a thin line between them that hides with the row.
    void addRow(QWidget* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* m_card;
    QVBoxLayout* m_rows;
    std::vector<std::pair<QWidget*, QFrame*>> m_lines;  // a row and the line above it
};

// A page's grouped form: sections one below the other, scrolling when they do not fit.
class SettingsForm : public QScrollArea {
public:
    explicit SettingsForm(QWidget* parent = nullptr);
    FormSection* addSection(const QString& header = {});
    void addWidget(QWidget* widget);
    void finish();  // no more sections: the rest of the height stays empty

private:
    QVBoxLayout* m_layout;
};

// "Title" (and a secondary description below it) with a switch at the trailing edge.
class SwitchRow final : public QWidget {
public:
    SwitchRow(const std::string& title, const std::string& description, std::function<bool()> read,
              std::function<void(bool)> write, QWidget* parent = nullptr);
    ToggleSwitch* toggle() const { return m_switch; }
    void setDescription(const std::string& text);

private:
    ToggleSwitch* m_switch;
    QLabel* m_description;
};

// "Title" with a drop-down list of choices at the trailing edge; the index is the choice.
class ChoiceRow final : public QWidget {
public:
    ChoiceRow(const std::string& title, const std::vector<std::string>& options, std::function<int()> read,
              std::function<void(int)> write, QWidget* parent = nullptr);
    QComboBox* picker() const { return m_picker; }

private:
    QComboBox* m_picker;
};

// A row holding one button at its trailing edge; the title says what it does.
class ActionRow final : public QWidget {
public:
    ActionRow(const std::string& title, std::function<void()> action, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

private:
    QPushButton* m_button;
};

// A continuous slider over `range` with the value's percentage beside it. Every movement writes
// the value.
class PercentSlider final : public QWidget {
public:
    static constexpr int steps = 1000;  // across the range
    PercentSlider(const std::string& title, std::function<double()> read, std::function<void(double)> write,
                  double lower, double upper, QWidget* parent = nullptr);
    QSlider* slider() const { return m_slider; }
    QLabel* readout() const { return m_readout; }

private:
    QSlider* m_slider;
    QLabel* m_readout;
};

// A secondary note with a symbol before it.
QWidget* noteLabel(const std::string& symbol, const std::string& text);

// At the top of a page whose settings do nothing while the weather is off: says so and offers
// "Turn On". Shown only while the weather is off. Made inside its page (`parent`).
class WeatherOffBanner final : public QWidget {
public:
    WeatherOffBanner(AppState& state, QWidget* parent);
    QPushButton* turnOn() const { return m_turnOn; }

private:
    QPushButton* m_turnOn;
};

}  // namespace tevra

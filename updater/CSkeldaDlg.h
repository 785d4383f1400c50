// SPDX-License-Identifier: GPL-3.0-or-later
// The updater's main dialog: "Open File" checks an image, "Auto Start" writes it; the worker
// reports back through its signals (notices, progress position, "Auto Start", device version).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "core/flash/FirmwareImage.h"
#include "updater/CRunUpgrade.h"

class QListWidget;
class QProgressBar;
class QLineEdit;
class QPushButton;

// What the dialog asks of the user through the platform, replaceable in tests.
struct SkeldaSeams {
    // The open-file dialog; an empty text means cancelled.
    std::function<QString(QWidget* parent)> chooseFile;
    // An information box with an OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> messageBox;
    // The about box, shown modally.
    std::function<void(QWidget* parent)> aboutBox;
};
SkeldaSeams platformSeams();

class CSkeldaDlg : public QDialog {
    Q_OBJECT
public:
    // Control numbers, kept as the property "controlId" of each control.
    enum ControlId {
        IdDeviceVersion = 1000,
        IdFileVersion = 1001,
        IdOpenFile = 1003,
        IdAutoStart = 1004,
        IdDescription = 1005,
        IdNotices = 1007,
        IdProgress = 1008,
    };
    static constexpr const char* kAboutEntry = "关于 Skelda(&A)...";

    CSkeldaDlg(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock,
               SkeldaSeams seams = platformSeams(), tovrel::flash::Limits limits = {},
               QWidget* parent = nullptr);
    ~CSkeldaDlg() override;

    QWidget* control(int id) const;
    CRunUpgrade* worker() const { return worker_.get(); }
    // The image "Auto Start" writes; none before the first accepted file.
    std::shared_ptr<const tovrel::FirmwareImage> image() const { return image_; }

    // 1 accepted, 0 rejected ("Open Error!"), -1 the file could not be read (the file-error
    // box was shown). A rejected file leaves the image accepted before whole, but "Auto Start"
    // stays disabled until a file is accepted again.
    int loadImage(const QString& path, CRunUpgrade& worker);

public slots:
    void OnOpenFile();
    void OnAutoStart();
    void OnAbout();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;

private:
    void addNotice(const QString& text, bool select);
    // A notice of the worker or of loadImage: added and selected, so the newest line shows.
    void postNotice(const QString& text) { addNotice(text, true); }
    void setAutoStartEnabled(bool enabled);

    tovrel::midi::MidiPorts& ports_;
    tovrel::midi::Clock& clock_;
    SkeldaSeams seams_;
    tovrel::flash::Limits limits_;
    std::unique_ptr<CRunUpgrade> worker_;
    std::shared_ptr<const tovrel::FirmwareImage> image_;
    bool upgrading_ = false;
    bool armed_ = false;  // the last file chosen was accepted

    QLineEdit* deviceVersion_ = nullptr;
    QLineEdit* fileVersion_ = nullptr;
    QLineEdit* description_ = nullptr;
    QPushButton* openFile_ = nullptr;
    QPushButton* autoStart_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* notices_ = nullptr;
};

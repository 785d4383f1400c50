// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/CSkeldaDlg.h"

#include <QAction>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "desktop/Desktop.h"
#include "updater/CAboutDlg.h"

namespace {

enum class Kind { Label, Edit, Button, Progress, List };

// One control of the dialog. The constructor builds the widgets in table order, which also sets
// the order in which Tab visits them. Only labels and buttons use the text.
struct ControlRow {
    int id;  // -1: a label without a number
    Kind kind;
    const char* text;
    int x, y, w, h;  // dialog units
};

// A label stands level with the control it names and is as high as that control.
const ControlRow kControls[] = {
    {-1, Kind::Label, "Device Firmware Ver:", 7, 8, 82, 18},
    {-1, Kind::Label, "File Ver:", 7, 33, 82, 18},
    {CSkeldaDlg::IdDeviceVersion, Kind::Edit, "", 98, 8, 57, 18},
    {CSkeldaDlg::IdFileVersion, Kind::Edit, "", 98, 33, 57, 18},
    {-1, Kind::Label, "Step 1:", 195, 7, 34, 18},
    {-1, Kind::Label, "Step 2:", 195, 31, 34, 18},
    {CSkeldaDlg::IdOpenFile, Kind::Button, "Open File", 231, 7, 63, 18},
    {CSkeldaDlg::IdAutoStart, Kind::Button, "Auto Start", 231, 31, 63, 18},
    {-1, Kind::Label, "File Descripe:", 7, 61, 56, 13},
    {CSkeldaDlg::IdDescription, Kind::Edit, "", 63, 61, 230, 13},
    {-1, Kind::Label, "Pregress:", 7, 78, 48, 11},
    {CSkeldaDlg::IdProgress, Kind::Progress, "", 7, 90, 304, 14},
    {-1, Kind::Label, "Notice:", 7, 105, 28, 11},
    {CSkeldaDlg::IdNotices, Kind::List, "", 7, 117, 304, 88},
};

}  // namespace

SkeldaSeams platformSeams() {
    SkeldaSeams s;
    s.chooseFile = [](QWidget* parent) {
        const QString program = QStringLiteral("updater");
        const QString path = QFileDialog::getOpenFileName(
            parent, QString(), tovrel::dialogFolder(program), QStringLiteral("Bin Files (*.bin)"));
        tovrel::rememberDialogFolder(program, path);
        return path;
    };
    s.messageBox = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
    };
    // exec() returns only when the box is closed, so the box can live on the stack.
    s.aboutBox = [](QWidget* parent) {
        CAboutDlg about(parent);
        about.exec();
    };
    return s;
}

// Builds the controls from the table, looks up the ones needed later and connects the two buttons.
// No worker is made here: OnOpenFile creates it when the first file is chosen. The ports and the
// clock are kept by reference and must outlive the dialog.
CSkeldaDlg::CSkeldaDlg(tovrel::midi::MidiPorts& ports, tovrel::midi::Clock& clock,
                       SkeldaSeams seams, tovrel::flash::Limits limits, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ports_(ports),
      clock_(clock),
      seams_(std::move(seams)),
      limits_(limits) {
    setObjectName(QStringLiteral("CSkeldaDlg"));
    setWindowTitle(QStringLiteral("Skelda"));
    setWindowIcon(programIcon());
    setFont(dialogFont());
    setFixedSize(dialogUnits(0, 0, 318, 212).size());

    for (const ControlRow& row : kControls) {
        const QString text = QString::fromUtf8(row.text);
        QWidget* w = nullptr;
        switch (row.kind) {
            case Kind::Label: {
                auto* label = new QLabel(text, this);
                label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                w = label;
                break;
            }
            case Kind::Edit: {
                auto* edit = new QLineEdit(this);
                edit->setReadOnly(true);
                w = edit;
                break;
            }
            case Kind::Button: {
                auto* button = new QPushButton(text, this);
                // In a QDialog a push button is auto-default unless told otherwise, and Enter
                // could then press one that lacks the focus. keyPressEvent decides what Enter does
                // instead.
                button->setAutoDefault(false);
                w = button;
                break;
            }
            case Kind::Progress: {
                auto* bar = new QProgressBar(this);
                // A provisional range: loadImage replaces it with the block count of the accepted
                // image.
                bar->setRange(0, 100);
                bar->setValue(0);
                bar->setTextVisible(true);
                bar->setFormat(QStringLiteral("%p%"));
                bar->setAlignment(Qt::AlignCenter);
                w = bar;
                break;
            }
            case Kind::List: {
                auto* list = new QListWidget(this);
                list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                list->setSortingEnabled(false);
                w = list;
                break;
            }
        }
        QRect at = dialogUnits(row.x, row.y, row.w, row.h);
        if (row.kind == Kind::Label) {
            // Where the face is taller or wider than the original one, a label grows rather than
            // clipping its text.
            const QSize need = w->sizeHint();
            // Each dimension takes the larger value. A label of 48 by 11 units is 72 by 17 pixels;
            // if its text needs 60 by 20, it becomes 72 by 20.
            at.setSize(at.size().expandedTo(need));
        }
        w->setGeometry(at);
        // Labels with id -1 get no property, so control() cannot find them.
        if (row.id >= 0) {
            w->setProperty("controlId", row.id);
            w->setObjectName(QStringLiteral("control%1").arg(row.id));
        }
    }
    // These lookups have to follow the loop that creates the widgets. A row whose id or kind does
    // not match its cast here would leave a null pointer, and the members are used without a check
    // from here on.
    deviceVersion_ = qobject_cast<QLineEdit*>(control(IdDeviceVersion));
    fileVersion_ = qobject_cast<QLineEdit*>(control(IdFileVersion));
    description_ = qobject_cast<QLineEdit*>(control(IdDescription));
    openFile_ = qobject_cast<QPushButton*>(control(IdOpenFile));
    autoStart_ = qobject_cast<QPushButton*>(control(IdAutoStart));
    progress_ = qobject_cast<QProgressBar*>(control(IdProgress));
    notices_ = qobject_cast<QListWidget*>(control(IdNotices));

    connect(openFile_, &QPushButton::clicked, this, &CSkeldaDlg::OnOpenFile);
    connect(autoStart_, &QPushButton::clicked, this, &CSkeldaDlg::OnAutoStart);
    // Stays off until a file is accepted.
    autoStart_->setEnabled(false);

    // No system menu of ours on this platform: the about entry is in the dialog's context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    auto* about = new QAction(QString::fromUtf8(kAboutEntry), this);
    about->setObjectName(QStringLiteral("aboutAction"));
    connect(about, &QAction::triggered, this, &CSkeldaDlg::OnAbout);
    addAction(about);

    addNotice(QStringLiteral("Please Open a bin file."), false);
    openFile_->setFocus();
}

CSkeldaDlg::~CSkeldaDlg() {
    // Covers a dialog destroyed without passing through done(). The worker has to be at rest
    // before the controls its signals lead to are gone.
    if (worker_) worker_->stop();
}

// Finds a control by its number, or gives null. A widget without the property reads as 0, so 0
// must not be used as a control number; the real ones start at 1000.
QWidget* CSkeldaDlg::control(int id) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("controlId").toInt() == id) return w;
    return nullptr;
}

void CSkeldaDlg::addNotice(const QString& text, bool select) {
    notices_->addItem(text);
    // Making the last row current scrolls the list down to it.
    if (select) notices_->setCurrentRow(notices_->count() - 1);
}

void CSkeldaDlg::setAutoStartEnabled(bool enabled) {
    // The worker reports true at the end of every run, failed ones included, so a failed upgrade
    // can be tried again with the same image. The button still needs an accepted file, hence
    // armed_.
    autoStart_->setEnabled(enabled && armed_);
    // "Open File" waits while an upgrade runs, so that the image on the screen is the one
    // being written.
    if (enabled) {
        upgrading_ = false;
        openFile_->setEnabled(true);
    }
}

// Reads and checks the file, then updates the dialog in stages, so that a refused file changes
// only what is shown. The image, armed_ and the progress range change together, and only on
// acceptance.
int CSkeldaDlg::loadImage(const QString& path, CRunUpgrade& worker) {
    // encodeName turns the path into the bytes the platform's file functions expect, so names
    // outside ASCII work too.
    const tovrel::ImageLoad load = tovrel::loadImageFile(QFile::encodeName(path).toStdString());
    if (load.result == tovrel::ImageLoad::CannotOpen) {
        seams_.messageBox(this, windowTitle(),
                          path + QStringLiteral("\n") + QString::fromLocal8Bit(load.error.c_str()));
        return -1;
    }
    // A file can have the right magic and still be refused. Its version and description are shown
    // even then, and may therefore differ from those of the image still held.
    if (load.magicOk) {
        fileVersion_->setText(QString::fromLatin1(load.version.c_str()));
        description_->setText(QString::fromLatin1(load.description.c_str()));
    }
    if (load.result != tovrel::ImageLoad::Accepted) {
        postNotice(QStringLiteral("Open Error!"));
        return 0;
    }
    // Only the pointer is replaced. A request already posted holds its own reference to the
    // earlier image.
    image_ = load.image;
    armed_ = true;
    worker.dataLength = int(image_->data.size());
    // Progress counts blocks, not percent, so the worker can report its block index directly. With
    // 64 blocks, position 16 shows as 25%.
    progress_->setRange(0, int(image_->blockCount));
    return 1;
}

void CSkeldaDlg::OnOpenFile() {
    if (upgrading_) return;
    const QString path = seams_.chooseFile(this);
    // Cancelling returns before anything is disarmed, so a file accepted earlier can still be
    // written.
    if (path.isEmpty()) return;
    // The worker and its connections are made once and kept for later files. Connecting again
    // would show each notice twice.
    if (!worker_) {
        worker_ = std::make_unique<CRunUpgrade>(ports_, clock_, limits_);
        // The worker's signals come from its own thread and the MIDI callback's: queued, they
        // reach the controls on this one, in the order they were emitted.
        connect(worker_.get(), &CRunUpgrade::noticePosted, this, &CSkeldaDlg::postNotice,
                Qt::QueuedConnection);
        connect(worker_.get(), &CRunUpgrade::progressPositionChanged, progress_,
                &QProgressBar::setValue, Qt::QueuedConnection);
        connect(worker_.get(), &CRunUpgrade::autoStartChanged, this,
                &CSkeldaDlg::setAutoStartEnabled, Qt::QueuedConnection);
        connect(worker_.get(), &CRunUpgrade::deviceVersionChanged, deviceVersion_,
                &QLineEdit::setText, Qt::QueuedConnection);
    }
    worker_->dataLength = 0;
    // Auto Start writes only a file the user has just had accepted: a refused one disarms it
    // until the next accepted file.
    armed_ = false;
    autoStart_->setEnabled(false);
    const int result = loadImage(path, *worker_);
    // After a refused file image_ is still the one accepted before, so the length set to 0 above
    // goes back to that image's length.
    if (image_) worker_->dataLength = int(image_->data.size());
    // Result -1 needs no branch: loadImage has already shown its own error box.
    if (result == 1) {
        seams_.messageBox(this, QStringLiteral("Open File"), QStringLiteral("File Loaded OK!"));
        addNotice(QStringLiteral("File Loaded OK and file path:"), false);
        addNotice(path, false);
        addNotice(QStringLiteral("Please click 'Auto Start'!"), false);
        autoStart_->setEnabled(true);
    } else if (result == 0) {
        seams_.messageBox(this, QStringLiteral("Open File"),
                          QStringLiteral("File can not be accepted!"));
    }
}

// Hands the accepted image to the worker and returns at once; the outcome comes back through the
// queued signals.
void CSkeldaDlg::OnAutoStart() {
    if (!worker_ || !image_ || !armed_ || upgrading_) return;
    // Set here rather than on the worker's first signal, which arrives later through the event
    // queue. Until then a second click could post the same upgrade again.
    upgrading_ = true;
    autoStart_->setEnabled(false);
    openFile_->setEnabled(false);
    // The reset must come before the post. Once the request is queued the worker may be using the
    // upgrader on its own thread, and part of the state reset here has no lock.
    worker_->resetUpgrade();
    worker_->postRunUpgrade(image_);
}

void CSkeldaDlg::OnAbout() {
    seams_.aboutBox(this);
}

void CSkeldaDlg::keyPressEvent(QKeyEvent* e) {
    // Enter presses the button that has the focus and otherwise closes, as Escape does.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            // click() does nothing on a disabled button, so Enter cannot get round the enabled
            // state.
            button->click();
        } else {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(e);
}

// Accepting, rejecting and closing the window all end up here.
void CSkeldaDlg::done(int result) {
    // Closing ends a running upgrade first: the worker stops at its next wait and the ports
    // are closed.
    if (worker_) worker_->stop();
    QDialog::done(result);
}

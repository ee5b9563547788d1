#pragma once

#include "ubookform.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TFileColec;
class TVertScrollBox;
class TWNDFileColecProps;
class TWNDSelectDirectory;
class TWebtemplate;
class Twndscreencontroller;

namespace Ui {
class TWNDAuto3;
}

// What SelectionExists compares: the whole folder, or the photos picked.
enum class SelectionMode { wholeFolder, pickedPhotos };

// Whether selections already hold what the browser lists in dir: a whole
// folder selection of dir, or (picked photos) the newest picked selection of
// dir with as many photos as ticked holds exactly those ticked names; an
// older one is looked at only while the newer ones of dir have as many
// photos but others.
bool selectionExists(const QList<TFileColec *> &selections, const QString &dir, const QStringList &ticked,
                     SelectionMode mode);

// The image selection step: the customer gathers photos from the photo
// source browser into named selections (a whole folder, or photos picked
// in one folder), sees how many distinct photos they hold, the page count
// recommended for them and its price, and chooses an automatic or a manual
// layout. The selections stay while the program runs.
class TWNDAuto3 : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDAuto3(QWidget *parent = nullptr);
    ~TWNDAuto3() override;

    bool Init() override;
    void DeInit() override;
    void LoadRes(const QString &dir) override;
    void SetDescription() override;

    // --- form events ---
    void BAddClick();
    void BdeleteClick();
    void CBPagesChange();
    void BRecomanatClick();
    void BCancelClick();
    void BRetainOkClick();
    void BRetainCancelClick();
    void RleftResize();
    // The layout-mode buttons (BManual: by hand; any other sender: automatic).
    void BAutoClick(TObject *Sender);
    void BPriorClick(TObject *Sender);
    void BNextClick(TObject *Sender);

    // --- project creation (projectcreation.cpp) ---
    // Shared with the designer, the summary step and the order window; each
    // goes on only on true.
    bool InstallTemplates(bool packmode, bool prod, bool tema, bool acabados);
    bool InstallTexturesFromAcabados();
    // The textures of the options chosen, with no preset taken and no
    // option asked of a finish without one (the order's choice, where the
    // pages' templates may leave a finish out); false when one could not be
    // fetched.
    bool InstallTexturesOfChoice();
    bool GetTemplatesFromAcabados();
    // The manual branch's photo entries: those turned by their EXIF
    // orientation (3, 6, 8); the automatic page list goes.
    void CollectRotatedPhotos();

    // --- internal operations ---
    void SetInfo();
    void SetNumPagesForManual();
    bool SelectionExists(SelectionMode mode) const;
    TBitmapSpeedButton *AddSelectionButton(const QString &caption);
    void ShowSelection(TBitmapSpeedButton *button);
    void DirButSelected();
    void RemoveButSelected();
    // The browser laid into the step: its tool bar in the main window, its
    // sources and folder tree on the left, its photos on the right.
    void LayBrowserIn();

    // --- fields ---
    QPointer<TBitmapSpeedButton> BSelectionToDelete;
    QList<TFileColec *> LDirsSelected; // owned
    QList<TBitmapSpeedButton *> LButSelections;
    TWNDFileColecProps *wndfilecolecprops = nullptr; // owned (child)
    int fpaginesoptimes = 0;
    TWNDSelectDirectory *w = nullptr; // owned

    // --- controls ---
    QWidget *LTop() const;
    QPlainTextEdit *MDesc() const;
    QPlainTextEdit *LCurrent() const;
    QWidget *Rleft() const;
    QWidget *LDirs() const;
    QWidget *LMainThemes() const;
    TVertScrollBox *LSelectdir() const;
    QWidget *LRight() const;
    QLabel *LNumImas() const;
    TBitmapSpeedButton *button(const QString &name) const;
    // A button of the photo source browser, wherever its part lies now.
    TBitmapSpeedButton *browserButton(const QString &name) const;
    QWidget *PAutoManual() const;
    QWidget *PRetainOldSelection() const;
    QComboBox *CBPages() const;
    QLabel *label(const QString &name) const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    static Twndscreencontroller *host();
    // The photo source browser's parts back inside it, off the screen.
    void browserToolBarBack();
    void panelBack();
    void freeSelection(TFileColec *fc);
    int shownShift() const;
    void showNextHint();
    void showPriorHint();
    // Project creation: the end of a click that stays on this step, the
    // change to the step that follows, and its stages.
    void setModeButtonsTakeClicks(bool on);
    void endCreation();
    void creationStep(const QString &className);
    void toVariablesStep();
    bool fetchCloudPhotos();
    bool nameProject(bool automatic);
    void manualCreation();
    void automaticCreation();
    bool prepareFirstCover(TWebtemplate *design);
    bool calendarData();

    std::unique_ptr<Ui::TWNDAuto3> ui;
    QPointer<QWidget> m_top;
    // The browser's source buttons and folder tree, laid into LDirs.
    QPointer<QWidget> m_browserSources;
    QPointer<QWidget> m_browserTree;
    QPointer<QWidget> m_browserToolBar;
    QPointer<QWidget> m_browserFiles;
    QPointer<QWidget> m_browserFileOrDir;
    QPointer<QWidget> m_panelRoot;
    bool m_pagesQuiet = false;
};

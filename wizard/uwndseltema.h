#pragma once

#include "ubookform.h"
#include "uwebresource.h"

#include <QList>
#include <QPointer>

#include <memory>

class QLabel;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TImageAbsoluteOpacity;
class TVertScrollBox;
class TWebMainTheme;
class TWebTheme;
class Twndscreencontroller;

namespace Ui {
class Twndseltema;
}

// The download handlers of the themes' pictures that every loader of the
// main themes hands to the server client (main theme icon and picture,
// theme icon and picture), and that of the products' theme-step pictures,
// which the loaders of the product catalogue hand on: those of the
// program's theme step, looked up when a download ends.
struct ThemePictureHandlers
{
    TWebresourceEndevent OnMainIcoGetted;
    TWebresourceEndevent OnMainImageGetted;
    TWebresourceEndevent OnIcoGetted;
    TWebresourceEndevent OnImageGetted;
    TWebresourceEndevent OnProdThemeImageGetted;
};
ThemePictureHandlers themePictureHandlers();

// The designer's handlers of a theme's empty-slot picture and editor
// background, which the loaders of the main themes pass on.
TWebresourceEndevent themeVoidImaHandler();
TWebresourceEndevent themeBackgroundHandler();

// The session's main themes fetched with the handlers above and the
// configured picture kind; a failure reaches the caller and leaves the
// session without them.
void loadMainThemes();

// The theme's empty-slot picture and background queued for download when
// they are named and not kept in THEMES.
void queueThemeDecorations(TWebTheme *t);

// The session's theme's cover and inner templates fetched into the session's
// lists; their collection thumbnails go on to the cover step and to the
// designer's template gallery as they arrive. A failure (also no theme)
// reaches the caller.
void fetchThemeTemplates();

// Where the wizard goes once the product's choices before the theme are
// made: a product whose one main theme holds one theme takes it (the
// background choices cleared when it changes), fetches its templates and
// goes to the image selection step; any other goes to the theme step.
// False when the templates could not be fetched (the caller stays). A
// single main theme that the catalogue lacks is logged and raises "Tema no
// encontrado".
bool goToThemes(TBookForm *from);

// The theme step: the main themes the product offers and the themes of the
// chosen one. The chosen theme becomes the session's; Next fetches its
// templates and leads on to the image selection step.
class Twndseltema : public TBookForm
{
    Q_OBJECT
public:
    explicit Twndseltema(QWidget *parent = nullptr);
    ~Twndseltema() override;

    bool Init() override;
    void DeInit() override;
    void SetDescription() override;

    void BNextClick(TObject *Sender);
    void BPriorClick(TObject *Sender);

    // Fetches the templates of the session's theme into the session's theme
    // lists; false (logged, offline mode) when the server fails.
    bool GetTemplates();

    void SelectMainTheme(TBitmapSpeedButton *button, TWebTheme *preferred);
    void MainThemeButClick(TBitmapSpeedButton *button);
    void ThemeButClick(TBitmapSpeedButton *button);
    void ClearMainThemeButtons();
    void ClearThemeButtons();

    void OnMainIcoGetted(TObject *sender, bool cancel);
    void OnMainImageGetted(TObject *sender, bool cancel);
    void OnIcoGetted(TObject *sender, bool cancel);
    void OnImageGetted(TObject *sender, bool cancel);
    void OnProdThemeImageGetted(TObject *sender, bool cancel);

    void SBMainThemesResize();
    void SBThemesResize();
    void LayleftResize();
    void Layout1Resize() {}
    void Layout3Resize() {}

    TWebMainTheme *currentmt = nullptr;
    // 0 no main theme chosen, 1 a main theme and no theme, 2 a theme.
    int FNivell = 0;
    QList<TBitmapSpeedButton *> LButMainThemes;
    QList<TBitmapSpeedButton *> LButThemes;

    // --- controls (LTop and its memos sit in the main window's top bar
    // while the step is shown) ---
    QWidget *LTop() const;
    QPlainTextEdit *MDesc() const;
    QPlainTextEdit *LCurrent() const;
    QWidget *Layleft() const;
    QWidget *LMainThemes() const;
    TVertScrollBox *SBMainThemes() const;
    TVertScrollBox *SBThemes() const;
    QLabel *TTemaName() const;
    QLabel *TSubTemaName() const;
    TImageAbsoluteOpacity *Ima() const;
    QLabel *TImawait() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    static Twndscreencontroller *host();
    void setDesc(const QString &text);
    void showProductLine();
    void showPicture(const QString &folder, const QString &name, const WebResourcePtr &job);

    std::unique_ptr<Ui::Twndseltema> ui;
    QPointer<QWidget> m_top;
};

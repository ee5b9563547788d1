#pragma once

#include "placeholderbases.h"
#include "uwebresource.h"

class QPlainTextEdit;
class TWebMainTheme;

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

// The theme step. Its window is shown as a placeholder until it lands; the
// template fetch of the chosen theme and the download handlers of the
// themes' pictures are here already, since the product step uses them.
class Twndseltema : public PlaceholderStep
{
    Q_OBJECT
public:
    explicit Twndseltema(QWidget *parent = nullptr);
    ~Twndseltema() override;

    // Fetches the templates of the session's theme into the session's theme
    // lists; false (logged, offline mode) when the server fails.
    bool GetTemplates();

    void OnMainIcoGetted(TObject *sender, bool cancel);
    void OnMainImageGetted(TObject *sender, bool cancel);
    void OnIcoGetted(TObject *sender, bool cancel);
    void OnImageGetted(TObject *sender, bool cancel);
    void OnProdThemeImageGetted(TObject *sender, bool cancel);

    // The step's top bar and its description, which tells what the step
    // fetches.
    QWidget *LTop() const { return m_top; }
    QPlainTextEdit *MDesc() const { return m_desc; }

    TWebMainTheme *currentmt = nullptr;
    int FNivell = 0;

private:
    QWidget *m_top = nullptr;
    QPlainTextEdit *m_desc = nullptr;
};

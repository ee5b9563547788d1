#pragma once

#include "uwebbase.h"
#include "uwebconstant.h"
#include "uwebresource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Themes: the visual designs offered after the product, in groups. A main
// theme is the root of its tree and holds the language callback; its themes
// reach it through pare. The conventions of uwebbase.h apply.

class TWebMainTheme;

// The cover or the body part of a theme: colour overrides, the ids preset in
// the galleries and the ids of the part's collections and templates. The
// cover's backgrounds and templates go into the double-page lists.
class TThemePart : public TObject
{
public:
    TThemePart() = default;

    void AddBackground(const QString &id, bool doble);
    void AddTemplate(const QString &id, bool doble);
    void AddClipart(const QString &id);
    void AddMask(const QString &id);
    void AddFrame(const QString &id);

    bool override_bck_color = false;
    qint32 override_bck_color_value = 0;
    bool override_filet_color = false;
    qint32 override_filet_color_value = 0;
    bool override_text_color = false;
    qint32 override_text_color_value = 0;
    bool force_filet = false;
    qint32 force_filet_value = 1;
    QString backgroundsimples_predef;
    QString backgroundsdobles_predef;
    QString cliparts_predef;
    QString masks_predef;
    QString frames_predef;
    QString templatessimples_predef;
    QString templatesdobles_predef;
    QStringList LBackgroundsSimples;
    QStringList LBackgroundsDobles;
    QStringList LClipArts;
    QStringList LMasks;
    QStringList LFrames;
    QStringList LTemplatesSimples;
    QStringList LTemplatesDobles;
};

// A theme.
class TWebTheme : public TObject
{
public:
    TWebTheme();
    ~TWebTheme() override;
    TWebTheme(const TWebTheme &) = delete;
    TWebTheme &operator=(const TWebTheme &) = delete;

    TNotifyEvent onfree() const { return fonfree; }
    void setOnfree(TNotifyEvent e) { fonfree = std::move(e); }

    // Texts in the language of the theme's main theme.
    QString name() const;
    QString desc() const;

    // Sets the constant with that key (exact comparison): value, desc and
    // tipus are replaced and maxchars kept; a new key appends a constant.
    void Addconstant(const QString &key, const QString &value, const QString &desc, int maxchars, TWC_Type tipus);
    // Whether some constant is for the user to fill (not wc_fixed).
    bool TeVariablesBuides() const;

    TNotifyEvent fonfree;
    bool lineal = false; // automatic design takes the templates in list order
    bool fixedpalete = false;
    QString fixedpaletestr; // the fixed palette, as text
    QString internalname;
    TWebMainTheme *pare = nullptr; // not owned
    QString id;
    QString url;
    QString code;
    WebWordList Lname;
    WebWordList Ldesc;
    QList<TWebConstant *> LConstants; // owned, reply order
    QString image;
    QString ico;
    QString voidima;    // drawn in empty image boxes
    QString background; // behind the pages in the designer
    WebResourcePtr ico_stream;
    WebResourcePtr image_stream;
    WebResourcePtr voidima_stream;
    WebResourcePtr background_stream;
    std::unique_ptr<TThemePart> tapa;
    std::unique_ptr<TThemePart> cos;
    TObject *data = nullptr; // window slot
};

// A group of themes.
class TWebMainTheme : public TObject
{
public:
    explicit TWebMainTheme(TOnGetLang OnCurrentlang);
    ~TWebMainTheme() override;
    TWebMainTheme(const TWebMainTheme &) = delete;
    TWebMainTheme &operator=(const TWebMainTheme &) = delete;

    TNotifyEvent onfree() const { return fonfree; }
    void setOnfree(TNotifyEvent e) { fonfree = std::move(e); }

    QString name() const;
    QString desc() const;

    TNotifyEvent fonfree;
    TOnGetLang fOnCurrentlang;
    QList<TWebTheme *> L; // owned, reply order
    QString internalname;
    QString id;
    QString url;
    QString code;
    QString image;
    QString ico;
    WebWordList Lname;
    WebWordList Ldesc;
    WebResourcePtr ico_stream;
    WebResourcePtr image_stream;
    TObject *data = nullptr; // window slot
};

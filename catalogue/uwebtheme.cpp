/*
 * Keeps a tree of themes: a group owns its themes, and a theme owns its constants and two parts,
 * so deleting a group frees the whole tree. Texts come from word lists through the language
 * callback held at the group, which a theme reaches by pare. On destruction a group or theme first
 * notifies its onfree handler, while its contents are still intact, and only then frees what it
 * owns and cuts off its download jobs.
 */
#include "uwebtheme.h"

// ----------------------------------------------------------------- TThemePart

void TThemePart::AddBackground(const QString &id, bool doble)
{
    (doble ? LBackgroundsDobles : LBackgroundsSimples).append(id);
}

void TThemePart::AddTemplate(const QString &id, bool doble)
{
    (doble ? LTemplatesDobles : LTemplatesSimples).append(id);
}

void TThemePart::AddClipart(const QString &id)
{
    LClipArts.append(id);
}

void TThemePart::AddMask(const QString &id)
{
    LMasks.append(id);
}

void TThemePart::AddFrame(const QString &id)
{
    LFrames.append(id);
}

// ------------------------------------------------------------------ TWebTheme

TWebTheme::TWebTheme() : tapa(std::make_unique<TThemePart>()), cos(std::make_unique<TThemePart>()) {}

TWebTheme::~TWebTheme()
{
    if (fonfree)
        fonfree(this);
    detachWebResource(ico_stream);
    detachWebResource(image_stream);
    detachWebResource(voidima_stream);
    detachWebResource(background_stream);
    qDeleteAll(LConstants);
    LConstants.clear();
}

QString TWebTheme::name() const
{
    // A theme outside a group has no language source and passes an empty callback.
    return webWordFor(Lname, pare ? pare->fOnCurrentlang : TOnGetCurrentLang());
}
QString TWebTheme::desc() const
{
    return webWordFor(Ldesc, pare ? pare->fOnCurrentlang : TOnGetCurrentLang());
}

void TWebTheme::Addconstant(const QString &key, const QString &value, const QString &desc, int maxchars, TWC_Type tipus)
{
    // Adding one key twice leaves a single entry, at its first position, with the second value and
    // the first maxchars.
    for (TWebConstant *c : LConstants) {
        if (c->key == key) {
            c->value = value;
            c->desc = desc;
            c->tipus = tipus;
            return;
        }
    }
    LConstants.append(new TWebConstant(key, value, desc, maxchars, tipus));
}

bool TWebTheme::TeVariablesBuides() const
{
    for (const TWebConstant *c : LConstants)
        if (c->tipus != wc_fixed)
            return true;
    return false;
}

// -------------------------------------------------------------- TWebMainTheme

TWebMainTheme::TWebMainTheme(TOnGetLang OnCurrentlang) : fOnCurrentlang(std::move(OnCurrentlang)) {}

TWebMainTheme::~TWebMainTheme()
{
    if (fonfree)
        fonfree(this);
    // The members here are still alive at this point, so a theme's onfree handler can still read
    // its name through pare.
    qDeleteAll(L);
    L.clear();
    detachWebResource(ico_stream);
    detachWebResource(image_stream);
}

QString TWebMainTheme::name() const
{
    return webWordFor(Lname, fOnCurrentlang);
}
QString TWebMainTheme::desc() const
{
    return webWordFor(Ldesc, fOnCurrentlang);
}

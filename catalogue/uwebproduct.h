#pragma once

#include "uwebbase.h"
#include "uwebresource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The product catalogue: a store holds environments, an environment holds
// categories, a category holds products. A product carries what the rest of
// the program needs to lay out, limit, price and order it. The conventions of
// uwebbase.h apply; the language callback sits at the store and at each
// environment, and categories and products reach it through their
// environment.

class TWebAcabadoOption;
class TWebproductcat;
class TWebproductEntorno;
class TWebproductStore;

// What one option of a finish changes in one product.
class TSubprodAcabado : public TObject
{
public:
    TSubprodAcabado() = default;

    // Every field but id back to zero or false: the option changes nothing.
    void SetDefs();

    QString id; // the option's id
    float gruixpag = 0;
    float lomoancho = 0;
    qint32 minpag = 0;
    qint32 maxpag = 0;
    bool eliminalomo = false;
    bool eliminalomo2 = false; // with eliminalomo: only a spine narrower than 8 mm goes
    bool modiflomo = false;
    bool modifgruixpag = false;
    bool nodisp = false;      // not available for this product
    bool modifpredef = false; // the product's preset choice for the finish
    bool modifanchotapa = false;
    bool modifaltotapa = false;
    bool modifminpag = false;
    bool modifmaxpag = false;
    qint32 anchotapa = 0; // added to the cover's size
    qint32 altotapa = 0;
    bool modifanchotapasang = false;
    bool modifaltotapasang = false;
    qint32 anchotapasang = 0; // added to the cover's bleed
    qint32 altotapasang = 0;
};

// A finish that a product offers, with the product's settings per option.
class TprodAcabado : public TObject
{
public:
    TprodAcabado() = default;
    ~TprodAcabado() override;
    TprodAcabado(const TprodAcabado &) = delete;
    TprodAcabado &operator=(const TprodAcabado &) = delete;

    // The first entry of L for the option id, or null.
    TSubprodAcabado *Find(const QString &id) const;
    // The first entry of L that is available and the preset choice, or null.
    TSubprodAcabado *TeModifPredef() const;

    TWebAcabadoOption *selected = nullptr; // the user's choice; not owned
    QString id;                            // the finish's id in the finishes catalogue
    bool pre = false;                      // chosen before designing
    bool post = false;                     // chosen after designing (cart, order)
    QList<TSubprodAcabado *> L;            // owned, reply order
};

// The cover or the body of a product: its template ids.
class TProductPart : public TObject
{
public:
    TProductPart() = default;

    void AddTemplate(const QString &id, bool doble);

    QStringList LTemplatesSimples;
    QStringList LTemplatesDobles;
};

// A surcharge of one template.
class TTemplatePrice : public TObject
{
public:
    TTemplatePrice(const QString &id, float preu, const QString &desc, const QString &disabledacabados)
        : templateid(id), preu(preu), desc(desc), disabledacabados(disabledacabados)
    {
    }

    QString templateid;
    float preu = 0;
    QString desc;
    // Ids of finishes the template rules out, one per line.
    QString disabledacabados;
};

// Fonts allowed in a product.
struct Tprodfonts
{
    bool all = true;    // every font of the store
    QStringList LFonts; // font ids allowed when not all
};

// Template sources of manual design.
struct TManualInfo
{
    bool disabled = false;
    bool templatesfromtheme_tapa = false;
    bool templatesfromtheme_cos = false;
    bool templatesfromthemeonlyespecials = false;
    bool templatesfromprod_tapa = false;
    bool templatesfromprod_cos = false;
    bool usetemplatesfromprod = false;
    bool usetemplatesfromprod_cover = false;
};

// Template sources of automatic design.
struct TAutoInfo
{
    bool disabled = false;
    bool templatesfromtheme_tapa = false;
    bool templatesfromtheme_cos = false;
    bool templatesfromthemeonlyespecials = false;
    bool templatesfromprod_tapa = false;
    bool templatesfromprod_cos = false;
};

// The logo rectangle on the cover.
struct Tprodlogo
{
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// The inner logo and its text box, in millimetres.
struct Tprodlogo_int
{
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float textl = 0;
    float textr = 0;
    float textt = 0;
    float textb = 0;
    float textfs = 0;
    bool textdisabled = false;
};

// A width and a height in millimetres, kept in single precision.
struct PointSingle
{
    float x = 0;
    float y = 0;
};

// Sizes that templates are resized to; a zero point means no resizing.
struct TForceTemplateSizes
{
    PointSingle tapa;   // cover pages
    PointSingle simple; // inner pages of single-page products
    PointSingle doble;  // inner pages of spread products
};

// A product.
class TWebproduct : public TObject
{
public:
    TWebproduct();
    ~TWebproduct() override;
    TWebproduct(const TWebproduct &) = delete;
    TWebproduct &operator=(const TWebproduct &) = delete;

    TNotifyEvent onfree() const { return fonfree; }
    void setOnfree(TNotifyEvent e) { fonfree = std::move(e); }

    // Texts in the language of the product's environment.
    QString name() const;
    QString desc() const;
    QString voidimadesktoptext() const;
    QString voidimawebtext() const;
    QString tapatext() const;
    QString lomotext() const;

    TprodAcabado *findprodacabado(const QString &id) const;
    TTemplatePrice *findtemplateprice(const QString &id) const;

    // The page-count limits under the options selected so far and, when a
    // list is given, the allowed counts from the minimum in steps of incpag
    // up to the maximum (none without a maximum above 0). A step of 0 or less
    // offers the minimum alone, even when it lies above the maximum.
    void findpaginespossibles(qint32 &minpag, qint32 &maxpag, QStringList *LPaginesPossibles) const;

    // Reads the finishes XML carried by a product reply and appends its
    // finishes to L. pre and post are read strictly: a missing or unreadable
    // one throws EConvertError; a text that is not XML throws EXmlError. On
    // any error L is left as it was.
    static void xmlprodacabos2List(const QString &xmlstr, QList<TprodAcabado *> &L);

    TNotifyEvent fonfree;
    bool targeta1cara = false; // a card printed on one side
    Tprodfonts fontinfo;
    TManualInfo manual_info;
    TAutoInfo auto_info;
    qint32 horzdestpagemult = 1;
    qint32 vertdestpagemult = 1;
    bool showpageoptions = true;
    bool envio_gratis = false;
    float precio_base = 0;
    float precio_pag_extra = 0;
    float peso_base = 0;
    float peso_pag_extra = 0;
    float ancho = 0; // the four dimensions are stored only
    float largo = 0;
    float alto_base = 0;
    float alto_pag_extra = 0;
    bool tagbool = false;                    // a free marker for lists
    TWebproductcat *pare = nullptr;          // not owned
    qint32 apptype = 0;                      // kind of product
    QList<TTemplatePrice *> LTemplatePrices; // owned
    qint32 FirstLastSimple = 0;
    bool Lomo_visible = false;
    bool Lomo_OnlyModifText = false;
    qint32 Lomo_align = 0; // 0 centred, 1 leading, 2 trailing
    bool StartOnCover = false;
    bool CoverButton = false;
    bool nopageexchange = false;
    bool newuserclipartsperm = false;
    bool newuserimasperm = false;
    bool newusertextsperm = false;
    bool noframereassignontemplate = false;
    bool TimeMachineVisible = false;
    bool AddImaVisible = false;
    bool AddTextVisible = false;
    bool SelectBackOnPageChange = false;
    bool ExpertModeEnabled = false;
    bool AutoAllowDestHorz = false;
    bool AutoAllowDestVert = false;
    float VoidImaTransp = 0;
    qint32 lomotext_size = 90;
    QString lomo_var; // the spine's text for new pages
    float gruix_pagina = 0;
    bool logoinlomo = true;
    float logoinlomoy = 0;
    Tprodlogo logo;
    Tprodlogo_int logo_int;
    float gruix_minim = 0;
    bool shadow_def = false;
    bool filet_def = false;
    QString id;
    QString code;
    QString url;
    QString launchurl;
    QString priceurl;
    QString image;
    QString ico;
    QString internalname;
    bool logo_alt = false;
    QString image_theme;
    WebWordList Lname;
    WebWordList Ldesc;
    WebWordList LVoidImaDesktop;
    WebWordList LVoidImaWeb;
    WebWordList LTapaText;
    WebWordList LLomoText;
    TForceTemplateSizes ForceTemplateSizes;
    qint32 minpag = 0;
    qint32 maxpag = 0;
    qint32 incpag = 0;
    float IMAS_PER_PAGE_OPTIMUS = 0;
    bool pliegue_warning = false;
    bool pliegue_ombra = false;
    WebResourcePtr image_stream;
    WebResourcePtr image_theme_stream;
    WebResourcePtr ico_stream;
    std::unique_ptr<TProductPart> tapa;
    std::unique_ptr<TProductPart> cos;
    QList<TprodAcabado *> Lacabados; // owned; the selected options are not
    QStringList LThemes;             // ids of the allowed themes
    TObject *data = nullptr;         // window slot

private:
    TOnGetCurrentLang lang() const;
};

// A product category.
class TWebproductcat : public TObject
{
public:
    TWebproductcat() = default;
    ~TWebproductcat() override;
    TWebproductcat(const TWebproductcat &) = delete;
    TWebproductcat &operator=(const TWebproductcat &) = delete;

    TNotifyEvent onfree() const { return fonfree; }
    void setOnfree(TNotifyEvent e) { fonfree = std::move(e); }

    QString name() const;
    QString desc() const;
    bool TeProd(const QString &id) const;

    TNotifyEvent fonfree;
    TWebproductEntorno *pare = nullptr; // not owned
    QString id;
    QString code;
    WebWordList Lname;
    WebWordList Ldesc;
    QString image;
    QString ico;
    QString url;
    QString launchurl;
    QString priceurl;
    WebResourcePtr image_stream;
    WebResourcePtr ico_stream;
    TObject *data = nullptr;
    QList<TWebproduct *> L; // owned
};

// A product environment: a family of categories.
class TWebproductEntorno : public TObject
{
public:
    explicit TWebproductEntorno(TOnGetLang OnCurrentlang);
    ~TWebproductEntorno() override;
    TWebproductEntorno(const TWebproductEntorno &) = delete;
    TWebproductEntorno &operator=(const TWebproductEntorno &) = delete;

    TNotifyEvent onfree() const { return fonfree; }
    void setOnfree(TNotifyEvent e) { fonfree = std::move(e); }

    QString prodname() const;
    QString subprodname() const;
    QString desc() const;
    QString name() const;
    bool TeCat(const QString &id) const;

    TNotifyEvent fonfree;
    TOnGetLang fOnCurrentlang;
    QString url;
    QString launchurl; // opened instead of designing
    QString priceurl;
    TWebproductStore *pare = nullptr; // not owned
    QString id;
    WebWordList Lprodname;
    WebWordList Lsubprodname;
    WebWordList Ldesc;
    WebWordList Lname;
    QString image;
    QString ico;
    WebResourcePtr image_stream;
    WebResourcePtr ico_stream;
    TObject *data = nullptr;
    QList<TWebproductcat *> L; // owned
};

// The root of one store's catalogue.
class TWebproductStore : public TObject
{
public:
    explicit TWebproductStore(TOnGetLang OnCurrentlang);
    ~TWebproductStore() override;
    TWebproductStore(const TWebproductStore &) = delete;
    TWebproductStore &operator=(const TWebproductStore &) = delete;

    QString desc() const;
    QString catprodname() const;
    QString compradesc() const;
    // The first product with the id, environments, categories and products
    // in order; null when none.
    TWebproduct *findprod(const QString &prodid) const;

    TOnGetLang fOnCurrentlang;
    QList<TWebproductEntorno *> L; // owned
    WebWordList LDesc;
    WebWordList Lcatprodname;
    WebWordList LcompraDesc;
    QString image;
    WebResourcePtr image_stream;
    QString code;
    QString id;
};

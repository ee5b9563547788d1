#pragma once

#include "uwebbase.h"
#include "uwebresource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The finishes catalogue: a finish (cover material, paper, binding, ...)
// groups categories, and each category offers options. Products refer to
// finishes and options by id. The conventions of uwebbase.h apply.

class TwebAcabado;
class TWebAcabadoCatOption;

// A selectable option of a category.
class TWebAcabadoOption : public TObject
{
public:
    TWebAcabadoOption(const QString &id, TWebAcabadoCatOption *pare);
    ~TWebAcabadoOption() override;
    TWebAcabadoOption(const TWebAcabadoOption &) = delete;
    TWebAcabadoOption &operator=(const TWebAcabadoOption &) = delete;

    // Texts in the language of the option's finish.
    QString name() const;
    QString desc() const;
    TNotifyEvent onfree() const { return fonfree; }
    void setOnfree(TNotifyEvent e) { fonfree = std::move(e); }
    TNotifyEvent onfree2() const { return fonfree2; }
    void setOnfree2(TNotifyEvent e) { fonfree2 = std::move(e); }

    // Destruction notices of the finishes step and the order window, called
    // in this order.
    TNotifyEvent fonfree;
    TNotifyEvent fonfree2;
    float TagFloat = 0;                   // scratch number for windows
    TWebAcabadoCatOption *pare = nullptr; // not owned
    TObject *data = nullptr;              // window slots
    TObject *data2 = nullptr;
    TObject *data3 = nullptr;
    QString code;
    QString id;
    QString url; // the url of the option's finish
    WebWordList LName;
    WebWordList LDesc;
    QString internalname;
    WebResourcePtr image_stream;
    WebResourcePtr ico_stream;
    QString image; // file names on the server
    QString ico;
    // Price and weight: factor, amount added, amount per page beyond the
    // product's minimum.
    float pricemulti = 0;
    float priceinc = 0;
    float priceincperpage = 0;
    float pesmulti = 0;
    float pesinc = 0;
    float pesincperpage = 0;
    bool predef = false;               // the preset choice of its category
    bool disable_logo = false;         // stored only
    bool disable_logoandlomo = false;  // stored only
    bool tapa_templates_force = false; // the finish's cover templates replace the product's
    bool tapa_cliparts_force = false;  // the finish's cliparts are forced
    QString covertexture;              // texture file names on the server
    QString bodytexture;
    bool covertextureenabled = false;
    bool bodytextureenabled = false;
    bool forcebutshowresult = false; // the order window tells the user after the choice
    // Ids of categories whose choice rules this option out: the product's
    // finish then falls back to the preset option of this option's category.
    QStringList LDisabledByWebAcabadoCatOption;
};

// A category of options of a finish.
class TWebAcabadoCatOption : public TObject
{
public:
    TWebAcabadoCatOption(const QString &id, TwebAcabado *pare);
    ~TWebAcabadoCatOption() override;
    TWebAcabadoCatOption(const TWebAcabadoCatOption &) = delete;
    TWebAcabadoCatOption &operator=(const TWebAcabadoCatOption &) = delete;

    // A new option with that id, appended to LOptions.
    TWebAcabadoOption *AddOption(const QString &id);
    // The first option with the id, or null.
    TWebAcabadoOption *Find(const QString &id) const;

    QString name() const;
    QString desc() const;
    TNotifyEvent onfree() const { return fonfree; }
    void setOnfree(TNotifyEvent e) { fonfree = std::move(e); }

    TNotifyEvent fonfree;
    TObject *data = nullptr;     // window slot
    TwebAcabado *pare = nullptr; // not owned
    WebWordList LName;
    WebWordList LDesc;
    QString id;
    QList<TWebAcabadoOption *> LOptions; // owned, reply order
    QString internalname;
};

// A finish of the store: the root of its tree, holding the language callback.
class TwebAcabado : public TObject
{
public:
    TwebAcabado(const QString &id, TOnGetCurrentLang OnCurrentlang);
    ~TwebAcabado() override;
    TwebAcabado(const TwebAcabado &) = delete;
    TwebAcabado &operator=(const TwebAcabado &) = delete;

    // A new category with that id, appended to LCatOptions.
    TWebAcabadoCatOption *AddCatOption(const QString &id);
    // The first category with the id, or null.
    TWebAcabadoCatOption *Find(const QString &id) const;
    // The first option with the id, categories in order, or null.
    TWebAcabadoOption *Find2(const QString &id) const;

    QString name() const;
    QString desc() const;
    TNotifyEvent onfree() const { return fonfree; }
    void setOnfree(TNotifyEvent e) { fonfree = std::move(e); }

    // Reads a finishes reply and appends its finishes to result (the caller
    // owns them). Every finish and option gets download jobs for its icon and
    // picture (addresses of catalogueaddresses.h, the record as the job's p),
    // also for an empty file name. Throws EXmlError for a reply that is not
    // XML, Exception "n=nil" for one without a root element, EConvertError
    // for a bad % escape; result is then left as it was.
    static void Stream2List(const QString &baseurl, const QByteArray &ms, QList<TwebAcabado *> &result,
                            const TWebresourceEndevent &OnIcoGetted, const TWebresourceEndevent &OnSubIcoGetted,
                            const TWebresourceEndevent &OnImageGetted, const TWebresourceEndevent &OnSubImageGetted,
                            const TOnGetCurrentLang &ongetcurrentlang, bool injng);

    TNotifyEvent fonfree;
    TOnGetCurrentLang FOnCurrentlang;
    QString code;
    QString id;
    QString url;
    QList<TWebAcabadoCatOption *> LCatOptions; // owned, reply order
    QString image;
    WebResourcePtr image_stream;
    QString ico;
    WebResourcePtr ico_stream;
    TObject *p = nullptr; // window slot
    WebWordList LName;
    WebWordList LDesc;
    QString internalname;
};

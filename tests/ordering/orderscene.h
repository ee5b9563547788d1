#pragma once

// What the ordering suites share: the designer fixture with the shop
// account's province and shipping tariff, a finishes catalogue and the
// product's finishes written in short, and the order window registered as
// the program registers it.

#include "designertest.h"

#include "../designer/designerscenes.h"
#include "fileio.h"
#include "hookguards.h"
#include "orderingsetup.h"
#include "udtptypes.h"
#include "umagento.h"
#include "uwebacabado.h"
#include "uwebproduct.h"
#include "uwndauto3.h"
#include "uwndcistell.h"
#include "uwndencargar.h"
#include "uwndmessage.h"
#include "uwndnotfilled.h"
#include "uwndsave.h"
#include "uwndscreencontroller.h"
#include "waitfor.h"
#include "windowregistry.h"
#include "wizardsetup.h"

#include <QLabel>
#include <QTest>

#include <functional>
#include <initializer_list>

// Puts the order window's designer hooks back when it ends.
class OrderDesignerHooksGuard
{
public:
    explicit OrderDesignerHooksGuard(OrderDesignerHooks hooks) : m_old(orderDesignerHooks())
    {
        setOrderDesignerHooks(std::move(hooks));
    }
    ~OrderDesignerHooksGuard() { setOrderDesignerHooks(m_old); }

private:
    OrderDesignerHooks m_old;
};

namespace ordertest {

// One option of a finishes catalogue: its id (its name is "Name <id>"),
// the price it adds and whether it is its category's preset.
struct OptionSpec
{
    QString id;
    float priceinc = 0;
    bool predef = false;
};

// One category of a catalogue finish with its options.
struct CategorySpec
{
    QString id;
    QList<OptionSpec> options;
};

inline WebWordList words(const QString &text)
{
    WebWordList L;
    L.append(TWebWord(QStringLiteral("ES"), text));
    return L;
}

// A finish of the session's finishes catalogue.
inline TwebAcabado *catalogueFinish(const QString &id, const QList<CategorySpec> &categories)
{
    TSession *s = TSession::instance();
    if (!s->LAcabados)
        s->LAcabados.emplace();
    auto *a = new TwebAcabado(id, [] { return QStringLiteral("ES"); });
    a->LName = words(QStringLiteral("Name ") + id);
    a->LDesc = words(QStringLiteral("Desc ") + id);
    for (const CategorySpec &c : categories) {
        TWebAcabadoCatOption *cat = a->AddCatOption(c.id);
        cat->LName = words(QStringLiteral("Name ") + c.id);
        for (const OptionSpec &o : c.options) {
            TWebAcabadoOption *opt = cat->AddOption(o.id);
            opt->LName = words(QStringLiteral("Name ") + o.id);
            opt->LDesc = words(QStringLiteral("Desc ") + o.id);
            opt->priceinc = o.priceinc;
            opt->pricemulti = 1;
            opt->pesmulti = 1;
            opt->predef = o.predef;
        }
    }
    s->LAcabados->append(a);
    return a;
}

// A finish of the current product with entries for those option ids (an
// id starting with "-" not available); selected when given.
inline TprodAcabado *productFinish(const QString &id, bool pre, bool post, const QStringList &entries,
                                   const QString &selected = QString())
{
    TSession *s = TSession::instance();
    auto *pa = new TprodAcabado;
    pa->id = id;
    pa->pre = pre;
    pa->post = post;
    for (QString e : entries) {
        auto *sub = new TSubprodAcabado;
        sub->nodisp = e.startsWith(QLatin1Char('-'));
        if (sub->nodisp)
            e.remove(0, 1);
        sub->id = e;
        pa->L.append(sub);
    }
    if (!selected.isEmpty())
        pa->selected = s->findacabadooption(selected);
    s->prod->Lacabados.append(pa);
    return pa;
}

inline TWebAcabadoOption *option(const char *id)
{
    return TSession::instance()->findacabadooption(QString::fromLatin1(id));
}

inline TprodAcabado *prodFinish(const char *id)
{
    return TSession::instance()->prod->findprodacabado(QString::fromLatin1(id));
}

} // namespace ordertest

// The designer fixture with a shop account in Barcelona (VAT 21 %, shipping
// 5 whatever the weight), a book product priced 20 for its 20 pages, and
// the order window, the designer's purchase review and the wizard's image
// step (whose finish routines the designer and the order window use) made
// and bound to one another as the program's start-up binds them.
class OrderEnvironment : public DesignerEnvironment
{
public:
    explicit OrderEnvironment(std::initializer_list<testsupport::LabServerWithFiles::File> extra = {})
        : DesignerEnvironment(extra)
    {
        TSession *s = session();
        s->magento->provinciapredef->name = QStringLiteral("Barcelona");
        s->magento->provinciapredef->zona = QStringLiteral("1");
        s->magento->provinciapredef->vat = 21;
        s->magento->tarifa = QStringLiteral("<tarifa><zones><zona><name>1</name><limits><limit><kg>100000</kg>"
                                            "<fixe>5</fixe></limit></limits></zona></zones></tarifa>");
        if (!s->genconfig)
            s->genconfig = std::make_unique<TGenconfig>();
        TWebproduct *p = designertest::plainBook(*this, 0, 20);
        p->precio_base = 20;
        p->precio_pag_extra = 0;
        p->minpag = 4;
        order = new TWNDEncargar;
        setProgramWindow(QStringLiteral("TWNDEncargar"), order);
        order->LoadRes(wndscreencontroller()->resourceFolder());
        review = new TWNDNotFilled;
        setProgramWindow(QStringLiteral("TWNDNotFilled"), review);
        review->LoadRes(wndscreencontroller()->resourceFolder());
        images = new TWNDAuto3;
        setProgramWindow(QStringLiteral("TWNDAuto3"), images);
        images->LoadRes(wndscreencontroller()->resourceFolder());
        // The links between the windows, as the start-up makes them once its
        // windows exist; the guards below put them back.
        connectWizardWindows();
        connectOrderingWindows();
        // The finishes and theme steps are not made here: the session's
        // renewal has no list of theirs to keep, as before those windows
        // exist.
        WizardHooks h = wizardHooks();
        h.SelAcabados = nullptr;
        h.Clearacabados = nullptr;
        h.Addacabado = nullptr;
        h.GetTemplates = nullptr;
        setWizardHooks(h);
    }

    // The error reports the program offered to send (the box that asks
    // whether to send a report of an unexpected error).
    QStringList errorReports() const
    {
        QStringList L;
        for (const MessageBoxRequest &box : boxes)
            if (box.text.startsWith(QStringLiteral("Se ha producido el siguiente error")))
                L << box.text;
        return L;
    }

    // Opens the saved book in the designer and goes on to the order window
    // as the designer's purchase does; true when the order window shows.
    // beforeOrder runs once the designer has the book.
    // prepare: may change the saved project file before the designer reads it.
    bool openOrder(const std::function<void()> &beforeOrder = {},
                   const std::function<void(const QString &file)> &prepare = {})
    {
        if (!openSavedBook(beforeOrder, prepare))
            return false;
        // The designer keeps its document while the order window shows it,
        // as its purchase leaves it once its page rule let the book through
        // (the books here hold choices that rule rejects on purpose; the
        // purchase itself: purchaseInTheDesigner).
        designer->reloaddoc = false;
        order->returnwnd = designer;
        ChangeStep(designer, order);
        QCoreApplication::processEvents();
        if (wndscreencontroller()->currentform != order)
            ADD_FAILURE() << "the order window refused: " << mainMessage().toStdString();
        return wndscreencontroller()->currentform == order;
    }

    // Opens the saved book in the designer, runs beforeOrder there, then the
    // designer's purchase; true when the order window shows.
    bool openOrderByPurchase(const std::function<void()> &beforeOrder = {})
    {
        return openSavedBook(beforeOrder, {}) && purchaseInTheDesigner();
    }

    // The saved book ("ORDER1", the wizard's choices written into it and
    // prepare run on its file) opened in the designer, then beforeOrder
    // there; false when the designer refused it.
    bool openSavedBook(const std::function<void()> &beforeOrder,
                       const std::function<void(const QString &file)> &prepare)
    {
        useSavedProject(QStringLiteral("book"), QStringLiteral("ORDER1"));
        writeWizardChoices(TSession::instance()->currentproj->filename);
        if (prepare)
            prepare(TSession::instance()->currentproj->filename);
        if (!enterDesigner()) {
            ADD_FAILURE() << "the designer refused the book: " << mainMessage().toStdString();
            return false;
        }
        wndscreencontroller()->hidemessage();
        if (beforeOrder)
            beforeOrder();
        return true;
    }

    // The designer's purchase as the customer makes it: "Continuar", the
    // review's "Continuar" and the save dialog's button; true when the order
    // window shows. Otherwise what the designer said is in refusal.
    bool purchaseInTheDesigner()
    {
        refusal.clear();
        Twndscreencontroller *main = wndscreencontroller();
        WindowTestEnvironment::clickOver(main->BNext());
        if (review->rootLayout()->parent() != designer->LWND2()) {
            ADD_FAILURE() << "no review of the book: " << mainMessage().toStdString();
            return false;
        }
        WindowTestEnvironment::clickOver(review->Bok());
        auto *save = programWindowAs<TWNDSave>(QStringLiteral("TWNDSave"));
        if (save->rootLayout()->parent() != designer->LWND2()) {
            ADD_FAILURE() << "no save before the order: " << mainMessage().toStdString();
            return false;
        }
        WindowTestEnvironment::clickOver(save->Bok());
        const auto designerSays = [this] { return shownMessage(); };
        if (!waitFor([&] { return main->currentform == order || !designerSays().isEmpty(); })) {
            ADD_FAILURE() << "the purchase neither reached the order window nor said why";
            return false;
        }
        refusal = designerSays();
        return main->currentform == order;
    }

    // The saved book holds an option of every finish of the product, as the
    // wizard's finishes step leaves a new book: the finish's choice, else
    // its only available option, the product's preset, the catalogue's last
    // preset or its first option, offered now or not (the catalogue may
    // have changed since the book was saved).
    static void writeWizardChoices(const QString &file)
    {
        TSession *s = TSession::instance();
        if (!s->prod)
            return;
        QByteArray list;
        for (TprodAcabado *pa : s->prod->Lacabados) {
            TwebAcabado *a = s->findacabado(pa->id);
            if (!a)
                continue;
            TWebAcabadoOption *o = pa->selected;
            int available = 0;
            const TSubprodAcabado *only = nullptr;
            for (const TSubprodAcabado *sub : pa->L)
                if (!sub->nodisp) {
                    ++available;
                    only = sub;
                }
            if (!o && available == 1)
                o = a->Find2(only->id);
            if (!o)
                if (const TSubprodAcabado *def = pa->TeModifPredef())
                    o = a->Find2(def->id);
            for (TWebAcabadoCatOption *cat : a->LCatOptions)
                for (TWebAcabadoOption *candidate : cat->LOptions)
                    if (!pa->selected && available != 1 && !pa->TeModifPredef() && candidate->predef)
                        o = candidate;
            if (!o && !a->LCatOptions.isEmpty() && !a->LCatOptions.first()->LOptions.isEmpty())
                o = a->LCatOptions.first()->LOptions.first();
            if (o)
                list += "<Acabado id=\"" + o->id.toUtf8() + "\"/>";
        }
        QByteArray xml = testsupport::readFile(file);
        xml.replace("<Acabados/>", "<Acabados>" + list + "</Acabados>");
        writeFileAtomic(file, xml);
    }

    QString mainMessage() const
    {
        auto *panel = wndscreencontroller()->findChild<QWidget *>(QStringLiteral("PMessage"));
        if (!panel || panel->isHidden())
            return QString();
        return wndscreencontroller()->findChild<QLabel *>(QStringLiteral("LMessage"))->text();
    }

    TWNDEncargar *order = nullptr;
    TWNDNotFilled *review = nullptr;
    TWNDAuto3 *images = nullptr;
    // What the designer answered the last purchase that did not reach the
    // order window.
    QString refusal;

private:
    OrderDesignerHooksGuard m_hooks{OrderDesignerHooks{}};
    WizardHooksGuard m_wizardHooks{wizardHooks()};
    CataloguePictureHandlersGuard m_cataloguePictures{cataloguePictureHandlers()};
    FinishDownloadForwardHookGuard m_finishForward{finishDownloadForwardHook()};
    DecimalMarkGuard m_mark{QLatin1Char(',')};
};

/*
 * Parses XML replies into finishes, their categories and their options, and checks the records and
 * the download jobs that come out. Tests go through a Reader, which owns the parsed list, supplies
 * the current language and gives the parser four named events, so that a finished job can be
 * traced to the slot it was given. Expected ids and texts mostly come from one fixture file, while
 * short inline replies cover defaults and errors. Jobs are completed by calling Finalize by hand,
 * so the outcome depends on the wiring alone. The last test deletes a finish and checks the order
 * of the notices and the silence of jobs still held elsewhere.
 */
#include "exceptions.h"
#include "testsupport.h"
#include "uwebacabado.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

const QString kBase = "https://lab.example/book";

// Reads a reply; which event a job carries is told by the name it records.
struct Reader
{
    // Read through a callback when a text is asked for, so a test can change it after parsing and
    // the same record answers in the new language.
    QString lang = "ES";
    // The owner is noted as a bare pointer at the moment of the call; tests compare its address
    // and never follow it.
    QList<QPair<QString, TObject *>> fired; // event name, job's p
    // Owned by the Reader. A test that takes a finish out of the list has to delete it itself.
    QList<TwebAcabado *> result;

    // The callback keeps a pointer to this Reader, so the Reader must stay where it is and outlive
    // any job that can still call back. The cast relies on the sender being the job itself.
    TWebresourceEndevent event(const QString &name)
    {
        return [this, name](TObject *sender, bool) { fired.append({name, static_cast<TWebResource *>(sender)->p}); };
    }
    // The four events go in by position: finish icon, option icon, finish image, option image.
    // Swapping two would still compile; the job test below is what tells them apart.
    void read(const QByteArray &reply, bool injng = false)
    {
        TwebAcabado::Stream2List(
            kBase, reply, result, event("ico"), event("subico"), event("image"), event("subimage"),
            [this] { return lang; }, injng);
    }
    // Runs before the members are destroyed, so the language and the event list still exist while
    // the finishes are being freed.
    ~Reader() { qDeleteAll(result); }
};

QByteArray fixture()
{
    return testsupport::readFile(testsupport::dataPath("catalogue/acabados.xml"));
}

} // namespace

TEST(Finishes, ReadsFinishesCategoriesAndOptionsInReplyOrder)
{
    Reader r;
    r.read(fixture());
    ASSERT_EQ(r.result.size(), 3);

    TwebAcabado *tapa = r.result[0];
    EXPECT_EQ(tapa->id, "10");
    EXPECT_EQ(tapa->code, "TAPA");
    EXPECT_EQ(tapa->url, "https://shop.example/tapas?a=1");
    EXPECT_EQ(tapa->internalname, "tapa dura");
    EXPECT_EQ(tapa->ico, "tapa ico.png");
    EXPECT_EQ(tapa->image, "tapa.jpg");
    EXPECT_EQ(tapa->name(), "Tapa");
    EXPECT_EQ(tapa->desc(), "Tipo de tapa");
    // Lower case on purpose: the English text must be found for "en" here just as it is for "EN"
    // further down.
    r.lang = "en";
    EXPECT_EQ(tapa->name(), "Cover");
    EXPECT_EQ(tapa->desc(), "Tipo de tapa"); // EN text empty: first text
    r.lang = "ES";

    ASSERT_EQ(tapa->LCatOptions.size(), 2);
    TWebAcabadoCatOption *material = tapa->LCatOptions[0];
    EXPECT_EQ(material->id, "C1");
    // The links upwards are plain pointers to the parent record: option to category, category to
    // finish.
    EXPECT_EQ(material->pare, tapa);
    EXPECT_EQ(material->internalname, "material tapa");
    EXPECT_EQ(material->name(), "Material");
    EXPECT_EQ(material->desc(), "Material de la tapa");
    ASSERT_EQ(material->LOptions.size(), 2);
    EXPECT_EQ(tapa->LCatOptions[1]->LOptions.size(), 2);

    TWebAcabadoOption *lino = material->LOptions[0];
    EXPECT_EQ(lino->id, "101");
    EXPECT_EQ(lino->pare, material);
    EXPECT_EQ(lino->code, "LIN");
    EXPECT_EQ(lino->internalname, "lino natural");
    EXPECT_EQ(lino->url, tapa->url); // its own url attribute is not read
    EXPECT_FLOAT_EQ(lino->pricemulti, 1.25f);
    EXPECT_FLOAT_EQ(lino->priceinc, 3.5f);
    EXPECT_FLOAT_EQ(lino->priceincperpage, 0.1f);
    EXPECT_FLOAT_EQ(lino->pesmulti, 1.1f);
    EXPECT_FLOAT_EQ(lino->pesinc, 120.0f);
    EXPECT_FLOAT_EQ(lino->pesincperpage, 2.5f);
    EXPECT_TRUE(lino->tapa_templates_force);
    EXPECT_TRUE(lino->tapa_cliparts_force);
    EXPECT_TRUE(lino->covertextureenabled);
    EXPECT_FALSE(lino->bodytextureenabled);
    EXPECT_EQ(lino->covertexture, "lino.jpg");
    EXPECT_EQ(lino->bodytexture, "papel.jpg");
    EXPECT_TRUE(lino->forcebutshowresult);
    EXPECT_TRUE(lino->predef);
    EXPECT_TRUE(lino->disable_logo);
    EXPECT_FALSE(lino->disable_logoandlomo);
    EXPECT_EQ(lino->image, "lino.jpg");
    EXPECT_EQ(lino->ico, "lino_ico.png");
    EXPECT_EQ(lino->LDisabledByWebAcabadoCatOption, QStringList({"7", "C9"}));
    EXPECT_EQ(lino->name(), "Lino");
    r.lang = "EN";
    EXPECT_EQ(lino->name(), "Linen");
    EXPECT_EQ(lino->desc(), "Tela de lino");
    EXPECT_EQ(lino->TagFloat, 0.0f);
    EXPECT_EQ(lino->data, nullptr);

    TWebAcabadoOption *carton = material->LOptions[1];
    // C3 B3 is the letter ó in UTF-8. The escape ends before the n, because n is not a hexadecimal
    // digit.
    EXPECT_EQ(carton->internalname, QString::fromUtf8("cart\xC3\xB3n"));
    EXPECT_FLOAT_EQ(carton->pricemulti, 1.0f); // not in the reply
    EXPECT_FLOAT_EQ(carton->priceinc, 2.0f);
    EXPECT_FLOAT_EQ(carton->pesmulti, 0.0f); // written 0
    EXPECT_FALSE(carton->predef);
    EXPECT_TRUE(carton->LDisabledByWebAcabadoCatOption.isEmpty());
    EXPECT_TRUE(carton->LDesc.isEmpty());

    TWebAcabadoOption *mate = tapa->LCatOptions[1]->LOptions[0];
    EXPECT_FLOAT_EQ(mate->pricemulti, 0.0f);
    EXPECT_FLOAT_EQ(mate->pesmulti, 1.0f); // unreadable
    EXPECT_FALSE(mate->predef);            // unreadable boolean
    EXPECT_TRUE(mate->LDisabledByWebAcabadoCatOption.isEmpty());

    // A finish without categories or names still takes its place in the list, so positions keep
    // matching the reply.
    TwebAcabado *empty = r.result[2];
    EXPECT_EQ(empty->code, "VACIO");
    EXPECT_TRUE(empty->LCatOptions.isEmpty());
    EXPECT_TRUE(empty->LName.isEmpty());
}

TEST(Finishes, OptionsWithoutCategoryGoIntoTheDummyOneLastFirst)
{
    Reader r;
    r.read(fixture());
    TwebAcabado *papel = r.result[1];
    ASSERT_EQ(papel->LCatOptions.size(), 1);
    // Options written directly under a finish still need a category as parent. One made-up
    // category with fixed id and name takes them, so code that walks finish, category, option
    // needs no special case.
    TWebAcabadoCatOption *dummy = papel->LCatOptions[0];
    EXPECT_EQ(dummy->id, "dummyid");
    EXPECT_EQ(dummy->internalname, "dummyname");
    EXPECT_TRUE(dummy->LName.isEmpty());
    QStringList order;
    for (TWebAcabadoOption *o : dummy->LOptions) {
        order << o->internalname;
        EXPECT_EQ(o->pare, dummy);
        EXPECT_EQ(o->url, "papel");
    }
    // The whole list is compared, so order counts as much as content: appending each option
    // instead of putting it in front would turn this round.
    EXPECT_EQ(order, QStringList({"seda", "brillo", "mate"}));
}

TEST(Finishes, FourDownloadJobsWithTheirAddressesEventsAndOwners)
{
    // The flag changes the image addresses alone: ACCEPTJNG is -1 when set and 0 when not. Icon
    // addresses must be the same in both rounds.
    for (bool injng : {true, false}) {
        Reader r;
        r.read(fixture(), injng);
        const QString jng = injng ? "-1" : "0";
        TwebAcabado *tapa = r.result[0];
        TWebAcabadoOption *lino = tapa->Find2("101");
        TWebAcabadoOption *carton = tapa->Find2("102");
        struct Job
        {
            WebResourcePtr job;
            QString url;
            QString event;
            TObject *owner;
        };
        // The space in "tapa ico.png" has to arrive as %20. An empty picture name does not
        // suppress the job: its address simply ends after "ICO=", or goes straight on to the next
        // parameter for an image.
        const Job jobs[] = {
            {tapa->ico_stream, kBase + "/GetAcabadoIco?ICO=tapa%20ico.png", "ico", tapa},
            {tapa->image_stream, kBase + "/GetAcabadoImage?IMAGE=tapa.jpg&ACCEPTJNG=" + jng, "image", tapa},
            {lino->image_stream, kBase + "/GetAcabadoImage?IMAGE=lino.jpg&ACCEPTJNG=" + jng, "subimage", lino},
            {lino->ico_stream, kBase + "/GetAcabadoIco?ICO=lino_ico.png", "subico", lino},
            {carton->ico_stream, kBase + "/GetAcabadoIco?ICO=", "subico", carton}, // empty name
            {r.result[1]->image_stream, kBase + "/GetAcabadoImage?IMAGE=&ACCEPTJNG=" + jng, "image", r.result[1]},
        };
        for (const Job &j : jobs) {
            ASSERT_TRUE(j.job);
            EXPECT_EQ(j.job->url(), j.url);
            EXPECT_EQ(j.job->p, j.owner);
            // A fresh job names no local file to look at first and is not yet marked as fetched.
            EXPECT_TRUE(j.job->file2precheck().isEmpty());
            EXPECT_FALSE(j.job->getted());
            // Cleared for each job, so the single event expected below can only be its own.
            r.fired.clear();
            j.job->Finalize(false);
            ASSERT_EQ(r.fired.size(), 1);
            EXPECT_EQ(r.fired[0].first, j.event) << j.url.toStdString();
            EXPECT_EQ(r.fired[0].second, j.owner);
        }
    }
}

TEST(Finishes, LookUps)
{
    Reader r;
    r.read(fixture());
    TwebAcabado *tapa = r.result[0];
    // Find looks one level down, categories on a finish and options on a category. Find2 searches
    // the options of all categories of the finish.
    EXPECT_EQ(tapa->Find("C2"), tapa->LCatOptions[1]);
    EXPECT_EQ(tapa->Find("c2"), nullptr); // ids are compared exactly
    EXPECT_EQ(tapa->Find2("201"), tapa->LCatOptions[1]->LOptions[0]);
    EXPECT_EQ(tapa->Find2("102")->code, "CAR"); // also in the second category
    // Id 102 exists twice. Find2 answers with CAR from the first category; asking the second
    // category directly is the way to reach DUP.
    EXPECT_EQ(tapa->LCatOptions[1]->Find("102")->code, "DUP");
    EXPECT_EQ(tapa->LCatOptions[1]->Find("101"), nullptr);
    EXPECT_EQ(tapa->Find2("999"), nullptr);
    EXPECT_EQ(r.result[2]->Find2("101"), nullptr);
}

TEST(Finishes, MultipliersDefaultToOneOnlyWhenNotWritten)
{
    struct Case
    {
        const char *attrs;
        float price;
        float weight;
    };
    // Both decimal marks are read, so 1,25 and 1.25 give the same number. A missing, empty or
    // unreadable multiplier becomes 1 and leaves a price unchanged, while a written 0 stays 0.
    // Increments fall back to 0, as the last row shows with pes_inc='y'.
    const Case cases[] = {
        {"price_multi='1,25' pes_multi='1.25'", 1.25f, 1.25f},
        {"price_multi='1.25' pes_multi='1,25'", 1.25f, 1.25f},
        {"", 1.0f, 1.0f},
        {"price_multi='0' pes_multi='0'", 0.0f, 0.0f},
        {"price_multi='' pes_multi='x'", 1.0f, 1.0f},
        {"price_multi='2' price_inc='' pes_inc='y'", 2.0f, 1.0f},
    };
    for (const Case &c : cases) {
        Reader r;
        r.read(QByteArray("<r><acabado id='1'><subacabado id='o' ") + c.attrs + "/></acabado></r>");
        TWebAcabadoOption *o = r.result[0]->Find2("o");
        ASSERT_TRUE(o) << c.attrs;
        EXPECT_FLOAT_EQ(o->pricemulti, c.price) << c.attrs;
        EXPECT_FLOAT_EQ(o->pesmulti, c.weight) << c.attrs;
        EXPECT_EQ(o->priceinc, 0.0f) << c.attrs;
        EXPECT_EQ(o->pesinc, 0.0f) << c.attrs;
        EXPECT_EQ(o->priceincperpage, 0.0f) << c.attrs;
        EXPECT_EQ(o->pesincperpage, 0.0f) << c.attrs;
    }
}

TEST(Finishes, BadRepliesLeaveTheListAsItWas)
{
    struct Case
    {
        QByteArray reply;
        QString message; // empty: the parser's own text
        bool convert;
    };
    // Reading is all or nothing. In the 50% row the first finish is good and the second fails on
    // its url, yet the first must not appear in the list either. In the last row the attribute
    // decodes to a nested document with unclosed tags, so the error comes from the inner parse.
    const Case cases[] = {
        {"this is no XML", "", false},
        {"<acabados><acabado id='1'></acabados>", "", false},
        {"", "n=nil", false},
        {"<?xml version='1.0'?><!-- empty -->", "n=nil", false},
        {"<r><acabado id='1' url='ok'/><acabado id='2' url='50%'/></r>",
         "String to be decoded contains invalid % escape sequence", true},
        {"<r><acabado id='1'><catsubacabado id='c'><subacabado id='o' acabadosrequired='%3Cr%3E%3Cacabado%3E'/>"
         "</catsubacabado></acabado></r>",
         "", false},
    };
    for (const Case &c : cases) {
        Reader r;
        // Stands for what an earlier read left behind; once appended, the Reader frees it.
        auto *kept = new TwebAcabado("kept", nullptr);
        r.result.append(kept);
        // The specific exception types are caught ahead of Exception, because the first handler
        // that fits is the one that runs.
        try {
            r.read(c.reply);
            ADD_FAILURE() << "no error for " << c.reply.toStdString();
        } catch (const EConvertError &e) {
            EXPECT_TRUE(c.convert);
            EXPECT_EQ(e.message(), c.message);
        } catch (const EXmlError &e) {
            EXPECT_TRUE(c.message.isEmpty()) << c.reply.toStdString();
            EXPECT_FALSE(e.message().isEmpty());
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), c.message) << c.reply.toStdString();
        }
        ASSERT_EQ(r.result.size(), 1) << c.reply.toStdString();
        EXPECT_EQ(r.result[0], kept);
    }

    Reader fresh; // the root's name does not matter; other children are ignored
    fresh.read("<anything><other/><acabado id='A'/></anything>");
    ASSERT_EQ(fresh.result.size(), 1);
    EXPECT_EQ(fresh.result[0]->id, "A");
}

TEST(Finishes, DestructionNoticesComeFirstAndQueuedJobsFallSilent)
{
    Reader r;
    r.read(fixture());
    // Taken out of the list first, otherwise the Reader would delete it a second time.
    TwebAcabado *tapa = r.result.takeFirst();
    TWebAcabadoOption *lino = tapa->Find2("101");
    QStringList order;
    // The finish's notice must run while its children still exist, so a listener can walk the
    // whole tree one last time.
    tapa->setOnfree([&](TObject *s) {
        order << "finish";
        EXPECT_EQ(static_cast<TwebAcabado *>(s)->LCatOptions.size(), 2); // nothing freed yet
    });
    tapa->LCatOptions[0]->setOnfree([&](TObject *) { order << "category"; });
    lino->setOnfree([&](TObject *) { order << "option1"; });
    lino->setOnfree2([&](TObject *) { order << "option2"; });
    // These extra holders keep two jobs alive past the delete, as a download queue would. Their
    // owners are gone by then, so p must be null and Finalize must not call back.
    WebResourcePtr queued = lino->image_stream;
    WebResourcePtr queuedFinish = tapa->ico_stream;

    delete tapa;
    EXPECT_EQ(order, QStringList({"finish", "category", "option1", "option2"}));
    r.fired.clear();
    for (const WebResourcePtr &job : {queued, queuedFinish}) {
        EXPECT_EQ(job->p, nullptr);
        job->Finalize(false);
    }
    EXPECT_TRUE(r.fired.isEmpty());
}

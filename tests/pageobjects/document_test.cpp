// The editable document: its pages, the physical page count, the current
// page, the settings, the routing of picture results and the queries.
#include "pagetest.h"

#include "hookguards.h"
#include "uimaaction.h"
#include "ulocalimage.h"
#include "ulocalresource.h"
#include "ubaserectangle.h"
#include "ufilecolec.h"
#include "uwebresource.h"

namespace {

// An image that records the picture results it is handed.
class RecordingImage : public TDtpImage
{
public:
    using TDtpImage::TDtpImage;
    // The base class is not called, so a delivered result is just noted by its sender's address
    // and the image itself stays unchanged; the tests compare these lists with the jobs they sent.
    void OnImageLoaded(TObject *Sender) override { loaded << Sender; }
    void OnImageDownloaded(TObject *Sender) override { downloaded << Sender; }
    QList<TObject *> loaded, downloaded;
};

class Document : public PageTest
{
protected:
    // Builds the recorder by hand, because NewShape makes an object from a class name and would
    // give the ordinary image.
    RecordingImage *addRecorder(TDtpPage *p)
    {
        auto *r = new RecordingImage(p->GetLayout(), p);
        // Links the model back to its live object. ClearingPagesReportsTheFirstFailure shows what
        // a model without this link does: clearing its page ends in an "s=nil" error.
        r->xmldata()->data = r;
        p->AttachShape(r, true);
        return r;
    }
};

TEST_F(Document, ANewDocument)
{
    EXPECT_EQ(doc->PageCount(), 0);
    EXPECT_EQ(doc->currentpage(), nullptr);
    // An empty document answers null for index 0, while an index past the end of a filled list
    // raises an error, as the next test expects for index 5 of five pages.
    EXPECT_EQ(doc->GetPage(0), nullptr);
    EXPECT_EQ(doc->NumFisicalPages(), 0);
    // SettersLayOutAgainOnlyOnChange passes 60, 1 and 0 again as values that change nothing, so
    // new defaults for these three would touch that test too.
    EXPECT_EQ(doc->DocDpi(), 60);
    EXPECT_EQ(doc->gruix_pagina(), 1);
    EXPECT_EQ(doc->gruix_minim(), 0);
    EXPECT_TRUE(doc->UndosEnabled());
    EXPECT_FALSE(doc->loading());
}

TEST_F(Document, AddingDeletingAndMovingPages)
{
    QStringList events;
    // The index is asked for inside the handler, so "added 3" also shows that the page is already
    // in the list when the event comes.
    doc->OnPageAdded = [&](TDtpPage *p) { events << QStringLiteral("added %1").arg(doc->GetPageIndex(p)); };
    doc->OnPageDeleted = [&](TDtpPage *p) {
        events << QStringLiteral("deleted %1").arg(doc->GetPageIndex(p)); // already out of the list
    };
    doc->OnPageMoved = [&](TDtpPage *p) { events << QStringLiteral("moved %1").arg(doc->GetPageIndex(p)); };
    QList<TDtpPage *> pages;
    for (int i = 0; i < 5; ++i)
        pages << doc->NewPage(pe_all, i == 0);
    EXPECT_EQ(events, QStringList({"added 0", "added 1", "added 2", "added 3", "added 4"}));
    EXPECT_TRUE(pages[0]->istapa());
    // The model's page list runs parallel to the live one: the same index leads to the same page
    // in both.
    EXPECT_EQ(doc->xmldata()->LPagesInfo[3], pages[3]->xmldata());
    // Five pages have the indexes 0 to 4, so 5 is the first one out of range; the message carries
    // the index that was asked for.
    EXPECT_EQ(errorOf([&] { doc->GetPage(5); }), "List index out of bounds (5)");

    events.clear();
    doc->setCurrentpage(pages[3]);
    // The list becomes 0, 2, 3, 4, and the current page slides from index 3 to 2. A current index
    // left at its old number would now mean pages[4].
    doc->delpage(pages[1]); // before the current page: it stays current
    EXPECT_EQ(doc->currentpage(), pages[3]);
    // What remains is 0, 2, 4, so the last page, which takes over as current, is pages[4].
    doc->delpage(pages[3]); // the current page: the last one follows
    EXPECT_EQ(doc->currentpage(), pages[4]);
    EXPECT_EQ(events, QStringList({"deleted -1", "deleted -1"}));
    // The order is now 4, 0, 2, with the current page at the front.
    doc->movepage(pages[4], 0);
    EXPECT_EQ(doc->GetPage(0), pages[4]);
    EXPECT_EQ(doc->GetPage(1), pages[0]);
    EXPECT_EQ(events.last(), "moved 0");
    // The current page stays current wherever it or another page moves.
    EXPECT_EQ(doc->currentpage(), pages[4]);
    // Here the current page is pushed from index 0 to 1 by another page; the next two calls move
    // the current page itself to the end and back to the front.
    doc->movepage(pages[2], 0);
    EXPECT_EQ(doc->currentpage(), pages[4]);
    doc->movepage(pages[4], 2);
    EXPECT_EQ(doc->currentpage(), pages[4]);
    doc->movepage(pages[4], 0);
    EXPECT_EQ(errorOf([&] { doc->delpage(pages[1]); }), "delpage: the page is not in the document");
}

TEST_F(Document, PhysicalPagesFollowTheStoredCount)
{
    doc->NewPage(pe_all, true);
    for (int i = 0; i < 3; ++i)
        doc->NewPage(pe_all, false);
    doc->NewPage(pe_left, false);
    // The stored count is 7 for five pages: the three pe_all pages count two each, the pe_left
    // page one, and the cover adds nothing.
    EXPECT_EQ(doc->NumFisicalPages(), 7); // no product: books count sides
    {
        ProductSession product;
        // The types 1 and 3 count each of the five pages once, cover included; 0, 6 and 8 give the
        // same 7 as without a product.
        const struct
        {
            int apptype, pages;
        } cases[] = {{0, 7}, {1, 5}, {6, 7}, {8, 7}, {3, 5}};
        for (const auto &c : cases) {
            product.prod.apptype = c.apptype;
            EXPECT_EQ(doc->NumFisicalPages(), c.pages) << c.apptype;
            // The live document and its model must agree for the same type, whichever of the two
            // is asked.
            EXPECT_EQ(doc->NumFisicalPages(), doc->xmldata()->FisicalPages(c.apptype));
        }
    }
    // An override takes the place of the stored count altogether: 99 has no relation to the five
    // pages.
    doc->setOnOverrideNumFisicalPages([](TObject *) { return 99; });
    EXPECT_EQ(doc->NumFisicalPages(), 99);
    doc->setOnOverrideNumFisicalPages(nullptr);
}

TEST_F(Document, ChangingTheCurrentPage)
{
    // The clearer is registered on the class and is not taken off here, so the counter it writes
    // is static and stays valid after the test body has ended.
    static int cleared = 0;
    TdtpDocument::addPageChangeCacheClearer([] { ++cleared; });
    TDtpPage *a = newPage(300, 200);
    TDtpPage *b = newPage(300, 200);
    TDtpShape *photo = a->NewShape("TDtpImage");
    QStringList events;
    doc->OnCurrentpageindexPreChange = [&](TObject *) { events << "pre"; };
    doc->OnCurrentpageindexChanged = [&](TObject *) {
        events << "changed";
        // The change must be complete when this handler runs: a handler that edits the page needs
        // loading finished and the undo switch back on.
        EXPECT_FALSE(doc->loading());
        EXPECT_TRUE(doc->UndosEnabled());
    };

    doc->setCurrentpage(a);
    EXPECT_EQ(events, QStringList({"pre", "changed"}));
    EXPECT_EQ(doc->currentpage(), a);
    EXPECT_TRUE(a->GetLayout()->isVisible());
    EXPECT_FALSE(b->GetLayout()->isVisible());
    EXPECT_TRUE(photo->HasControl());
    a->setCurrentShape(photo);
    // Leaves a change open on the page that is about to be left.
    a->AddUndoAndLock();

    doc->setCurrentpage(b);
    // Two page changes so far, a and then b, and one call of the clearer for each.
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(a->CurrentShape(), nullptr);
    EXPECT_FALSE(photo->HasControl()); // the old page is in low resolution
    EXPECT_FALSE(a->GetLayout()->isVisible());
    EXPECT_TRUE(b->GetLayout()->isVisible());

    // None: every page hidden, the index kept.
    b->AddUndoAndLock();
    doc->setCurrentpage(nullptr);
    EXPECT_EQ(doc->currentpage(), b);
    EXPECT_FALSE(b->GetLayout()->isVisible());
    EXPECT_FALSE(a->GetLayout()->isVisible());
    // The change opened just before is still counted, because hiding the pages does not close it.
    EXPECT_EQ(b->changing(), 1); // reset only for a page that becomes current
    // b is still the stored current page, yet setting it again is not skipped as an equal value:
    // it closes the open change.
    doc->setCurrentpage(b);
    EXPECT_EQ(b->changing(), 0);
}

TEST_F(Document, ClearingPagesReportsTheFirstFailure)
{
    for (int i = 0; i < 3; ++i)
        newPage(300, 200);
    int cleared = 0;
    doc->OnPagesClear = [&](TObject *) { cleared += doc->PageCount(); };
    // Puts into page 1 a model with nothing behind it, so that clearing fails there while the
    // pages on both sides are in order.
    doc->GetPage(1)->xmldata()->LShapes.append(new TbaseRectangle); // no live object
    // The message names the failing page and step and the number of pages at the start. The empty
    // list below shows that clearing went on to the end before the error was raised.
    EXPECT_EQ(errorOf([&] { doc->ClearPages(); }), "ClearPages:page 1:clearlshapes:s=nil:numpages=3");
    EXPECT_EQ(cleared, 3); // told before anything went
    EXPECT_EQ(doc->PageCount(), 0);
    // Clearing an empty document is allowed and raises no error.
    doc->ClearPages();
    EXPECT_EQ(doc->PageCount(), 0);
}

TEST_F(Document, SettersLayOutAgainOnlyOnChange)
{
    TDtpPage *cover = newPage(300, 200, pe_all, true);
    newPage(300, 200);
    doc->setCurrentpage(cover);
    QGraphicsRectItem *rect = cover->GetLayout();
    // A rectangle that no layout would produce serves as a marker: if a setter lays the page out
    // again, the marker is overwritten.
    rect->setRect(0, 0, 1, 1);
    doc->setDocDpi(60);
    doc->setGruix_pagina(1);
    doc->setGruix_minim(0);
    EXPECT_EQ(rect->rect(), QRectF(0, 0, 1, 1)); // equal values: nothing
    doc->setDocDpi(120);
    // Sizes are kept in millimetres and drawn in pixels: 200 mm at 120 dpi is 200 / 25.4 * 120,
    // about 944.9.
    EXPECT_NEAR(rect->rect().height(), 200 / 25.4 * 120, 1e-3);

    EXPECT_FLOAT_EQ(cover->llom()->DocHeight(), 2); // two physical pages at 1 mm
    doc->setGruix_pagina(2);
    // The spine is the physical page count times the page thickness: 2 x 1 mm before, 2 x 2 mm
    // now, and 4 + 3 = 7 once the minimum is set.
    EXPECT_NEAR(cover->llom()->DocHeight(), 4, 1e-4);
    doc->setGruix_minim(3); // the minimum spine comes on top of the pages
    EXPECT_NEAR(cover->llom()->DocHeight(), 7, 1e-4);
    // getllomwidth leaves the 3 mm minimum out and answers the 2 x 2 mm of the pages alone.
    EXPECT_FLOAT_EQ(cover->getllomwidth(), 4);

    const double x = rect->pos().x();
    doc->setOfx(12);
    EXPECT_NEAR(rect->pos().x(), x + 12, 1e-6);

    doc->setStretchHistogram(true);
    doc->setPageNumeracio(pn_inflat);
    EXPECT_TRUE(doc->xmldata()->stretchhistogram);
    EXPECT_EQ(doc->xmldata()->pagenumeracio, pn_inflat);
    doc->setshadow(1, 2, 3, 4);
    EXPECT_EQ(doc->xmldata()->shadow->dif, 3);
}

TEST_F(Document, PictureResultsReachObjectsOfTheCurrentPageOnly)
{
    TDtpPage *a = newPage(300, 200);
    TDtpPage *b = newPage(300, 200);
    RecordingImage *onA = addRecorder(a);
    RecordingImage *onB = addRecorder(b);
    doc->setCurrentpage(a);

    TDtpPage *found = nullptr;
    // The search covers pages that are not current and also reports the page it found. The cast
    // turns the recorder into the interface pointer that findresource returns, so both sides
    // compare the same address.
    EXPECT_EQ(doc->findresource(onB->id(), found), static_cast<Idtpresource *>(onB));
    EXPECT_EQ(found, b);
    EXPECT_EQ(doc->findresource("none", found), nullptr);
    // A failed search also clears the page left over from the previous call, so a caller cannot go
    // on with b by mistake.
    EXPECT_EQ(found, nullptr);

    // Sends one finished job for the image with this id. The job is returned so that its address
    // stays valid for the comparison with the recorded sender.
    auto load = [&](const QString &id, bool discarded) {
        auto job = std::make_shared<TLocalImage>("x.jpg", nullptr, new TImaAction(id, false), false);
        job->discart = discarded;
        doc->OnImageLoaded(job.get());
        EXPECT_EQ(job->p, nullptr); // the tag is freed in every case
        return job;
    };
    auto delivered = load(onA->id(), false);
    EXPECT_EQ(onA->loaded, QList<TObject *>({delivered.get()}));
    load(onB->id(), false); // another page: dropped
    load(onA->id(), true);  // discarded
    EXPECT_TRUE(onB->loaded.isEmpty());
    EXPECT_EQ(onA->loaded.size(), 1);

    TWebResource cancelled("u", nullptr, new TImaAction(onA->id(), false), QString());
    doc->OnImageDownloaded(&cancelled, true);
    EXPECT_NE(cancelled.p, nullptr); // kept with the job
    // The document left the tag of a cancelled download alone, so the test deletes it here.
    delete cancelled.p;
    TWebResource done("u", nullptr, new TImaAction(onA->id(), false), QString());
    doc->OnImageDownloaded(&done, false);
    EXPECT_EQ(done.p, nullptr);
    // The list holds just the completed download, so the cancelled one was not delivered either.
    EXPECT_EQ(onA->downloaded, QList<TObject *>({&done}));
}

TEST_F(Document, UserPhotosByCoverAndBodyAndUnusedPages)
{
    Timainfo user;
    user.origin = ro_user;
    QList<TDtpImage *> photos;
    for (int i = 0; i < 4; ++i) {
        TDtpPage *p = newPage(300, 200, pe_all, i == 0);
        auto *photo = static_cast<TDtpImage *>(p->NewShape("TDtpImage"));
        photo->setImainfo(user);
        photo->setFilename(QStringLiteral("P%1.jpg").arg(i));
        photos << photo;
    }
    // Pages 0 and 2 now hold a photo with a file origin. Pages 1 and 3 have a file name alone,
    // which does not make a page count as used.
    photos[0]->setOrigin(fo_locallow);
    photos[2]->setOrigin(fo_localmini);
    QList<TDtpPage *> unused;
    doc->GetNousedpages(unused);
    EXPECT_EQ(unused, QList<TDtpPage *>({doc->GetPage(1), doc->GetPage(3)})); // never the cover
    QList<TDocImageInfo *> covers, body;
    doc->GetListUserImas(covers, body);
    ASSERT_EQ(covers.size(), 1);
    EXPECT_EQ(covers[0]->filename, "P0.jpg");
    // These lists go by the user origin of the picture, so the photos on the two unused pages are
    // included: one on the cover and three in the body.
    EXPECT_EQ(body.size(), 3);
    // The records are made for the caller, who has to delete them.
    qDeleteAll(covers);
    qDeleteAll(body);
}

TEST_F(Document, ClickAndPutTakesOtherObjectsOnly)
{
    TDtpPage *p = newPage(300, 200);
    TDtpShape *photo = p->NewShape("TDtpImage");
    TDtpShape *text = p->NewShape("TDtpMemo");
    int next = 0;
    QList<TObject *> selected;
    doc->OnNextImageAvailableUsed = [&](TObject *) { ++next; };
    doc->OnShapeSelected = [&](TObject *s, bool) { selected << s; };
    p->setCurrentShape(text);
    EXPECT_EQ(selected, QList<TObject *>({text}));
    doc->setClickAndPut(true);
    p->setCurrentShape(nullptr);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(errorOf([&] { p->setCurrentShape(photo); }), "not implemented");
    EXPECT_EQ(selected.size(), 1);
}

TEST(UploadMarks, PhotosTheServerHoldsCountAsUploaded)
{
    // There is no fixture here, so the object kinds that NewShape looks up by name are registered
    // by the test itself.
    registerTextCalendarKinds();
    TdtpDocument doc(nullptr);
    TDtpPage *p = doc.NewPage(pe_all, false);
    Timainfo user;
    user.origin = ro_user;
    auto photo = [&](const QString &file, bool own) {
        auto *image = static_cast<TDtpImage *>(p->NewShape("TDtpImage"));
        image->setFilename(file);
        if (own)
            image->setImainfo(user);
        return image;
    };
    const TDtpImage *held = photo("held.jpg", true);
    const TDtpImage *fresh = photo("fresh.jpg", true);
    const TDtpImage *done = photo("done.jpg", true);
    // Has the same file name as the held photo but no user origin, so a match by name alone would
    // mark it wrongly.
    const TDtpImage *fromTemplate = photo("held.jpg", false);
    p->backgroundR()->setImainfo(user);
    p->backgroundR()->setFilename("held.jpg");

    QHash<QString, std::shared_ptr<TLocalResource>> jobs;
    QStringList asked;
    // One job for each image, keyed by image id and not by file name, since three of them share
    // "held.jpg". The job of "done" is the one created as already put.
    for (const TDtpImage *image : {held, fresh, done, fromTemplate, static_cast<const TDtpImage *>(p->backgroundR())})
        jobs.insert(image->id(), std::make_shared<TLocalResource>("u", "u2", image->filename(), nullptr,
                                                                  image == done, "", nullptr, image->id()));
    // "other.jpg" belongs to no image of the page; a name without a match is passed over.
    markUploadedPhotos(*p, {"held.jpg", "other.jpg"}, [&](const QString &id) {
        asked << id;
        return jobs.value(id);
    });
    EXPECT_TRUE(jobs[held->id()]->putted());
    EXPECT_FALSE(jobs[fresh->id()]->putted());
    EXPECT_TRUE(jobs[done->id()]->putted()); // stays done
    EXPECT_TRUE(jobs[p->backgroundR()->id()]->putted());
    EXPECT_FALSE(jobs[fromTemplate->id()]->putted());
    EXPECT_FALSE(asked.contains(fromTemplate->id())); // only the user's photos are asked for
}

} // namespace

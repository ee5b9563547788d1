// The review before ordering: its findings, the selection it makes and the
// page labels of its list.
#include "designerscenes.h"

#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtppage.h"
#include "uwndnotfilled.h"
#include "uwndscreencontroller.h"
#include "windowregistry.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <typeinfo>

using namespace designertest;

namespace {

QList<TDtpImage *> emptyBoxes(TDtpPage *page)
{
    QList<TDtpImage *> out;
    for (TDtpShape *s : page->GetDtpShapes())
        if (typeid(*s) == typeid(TDtpImage) && static_cast<TDtpImage *>(s)->origin() == fo_none)
            out << static_cast<TDtpImage *>(s);
    return out;
}

} // namespace

TEST(PreOrderReview, PageListLabels)
{
    DesignerEnvironment env;
    plainBook(env, 1, 12);
    ASSERT_TRUE(env.enterDesigner());
    wndscreencontroller()->hidemessage();
    TdtpDocument *doc = env.designer->doc.get();
    ASSERT_GE(doc->PageCount(), 6);
    const int last = doc->PageCount() - 1;
    TWebproduct *prod = env.product(0);
    const struct
    {
        int apptype, fls, index;
        QString label;
    } rows[] = {{0, 1, 0, "Tapas"},  {0, 1, 1, "1"},    {0, 1, 2, "2-3"}, {0, 1, 4, "6-7"},
                {0, 1, last, QString::number(2 * doc->PageCount() - 4)},
                {0, 0, 2, "3-4"},    {0, 2, 2, "4-5"},  {6, 0, 0, "1"},   {6, 0, 3, "4"}};
    for (const auto &r : rows) {
        prod->apptype = r.apptype;
        prod->FirstLastSimple = r.fls;
        EXPECT_EQ(TWNDNotFilled::PageListLabel(doc, r.index), r.label) << r.apptype << " " << r.fls << " " << r.index;
    }
    prod->apptype = 0;
    prod->FirstLastSimple = 1;
}

TEST(PreOrderReview, EmptyBoxesAreListedOncePerPageAndTheFirstIsSelected)
{
    DesignerEnvironment env;
    plainBook(env, 0, 8);
    ASSERT_TRUE(env.enterDesigner());
    wndscreencontroller()->hidemessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    auto *review = new TWNDNotFilled;
    setProgramWindow(QStringLiteral("TWNDNotFilled"), review);
    review->LoadRes(wndscreencontroller()->resourceFolder());
    ASSERT_EQ(doc->PageCount(), 5);
    // Only pages 2 and 4 keep empty boxes (page 2 two of them); page 3 is
    // locked and a textured page would be skipped the same way.
    for (int i = 0; i < doc->PageCount(); ++i)
        for (TDtpImage *box : emptyBoxes(doc->GetPage(i)))
            if (i != 2 && i != 4 && i != 3)
                box->setOrigin(fo_localmini);
    doc->GetPage(3)->xmldata()->modificable = false;
    ASSERT_GE(emptyBoxes(doc->GetPage(2)).size(), 2);
    d->BCompraClick();
    ASSERT_EQ(review->rootLayout()->parent(), d->LWND2());
    const QString text = review->MAds()->toPlainText();
    EXPECT_TRUE(text.startsWith("ADVERTENCIA:"));
    EXPECT_TRUE(text.contains("Las páginas \"3-4\", \"7-8\" disponen todavía de espacios libres para colocar tus "
                              "imágenes."))
        << text.toStdString();
    EXPECT_FALSE(text.contains("cortados"));
    EXPECT_TRUE(review->MAds()->isVisible());
    EXPECT_EQ(review->L1()->y(), 40);
    EXPECT_EQ(doc->currentpage(), doc->GetPage(2)) << "the first finding is shown behind the dialog";
    EXPECT_EQ(doc->currentpage()->CurrentShape(), emptyBoxes(doc->GetPage(2)).first());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("findings"));
    // "Previsualizar" closes it into the preview, saving nothing.
    WindowTestEnvironment::clickOver(review->BPreview());
    EXPECT_NE(review->rootLayout()->parent(), d->LWND2());
    EXPECT_TRUE(d->PVista()->isVisible() || !d->LayLeft()->isVisible()) << "the preview";
    EXPECT_EQ(env.server().requests("SaveDoc").size(), 0);
    d->SetPreviewMode(false);

    // Nothing found: only the advice, placed lower.
    for (int i : {2, 4})
        for (TDtpImage *box : emptyBoxes(doc->GetPage(i)))
            box->setOrigin(fo_localmini);
    d->BCompraClick();
    EXPECT_FALSE(review->MAds()->isVisible());
    EXPECT_TRUE(review->MAds()->toPlainText().isEmpty());
    EXPECT_EQ(review->L1()->y(), 130);
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("nofindings"));
    WindowTestEnvironment::clickOver(review->BCancel());
}

// The review before ordering: its findings, the selection it makes and the
// page labels of its list.
#include "designerscenes.h"

#include "udtpcalendar.h"
#include "udtpdocument.h"
#include "udtpimage.h"
#include "udtpmemo.h"
#include "udtppage.h"
#include "uwndnotfilled.h"
#include "uwndscreencontroller.h"
#include "waitfor.h"
#include "windowregistry.h"

#include <QLabel>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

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

namespace {

// The cover's class-wide texture, given back at the end.
struct CoverTextureScope
{
    explicit CoverTextureScope(const QString &file) { TDtpPage::SetCoverTexture(file); }
    ~CoverTextureScope() { TDtpPage::SetCoverTexture(QString()); }
};

} // namespace

// The review's other findings, as the customer meets them on "Continuar":
// a text cut by its box, a calendar whose texts are cut, a photo too small
// for its box; a page under a JPEG texture is not reviewed.
TEST(PreOrderReview, CutTextsCutCalendarsAndSmallPhotosAreToldAndTexturedPagesSkipped)
{
    DesignerEnvironment env;
    plainBook(env, 0, 8);
    TSession *s = env.session();
    s->genconfig->data->uploadsize = 3000;
    s->genconfig->data->uploadsize2 = 30;
    ASSERT_TRUE(env.enterDesigner());
    wndscreencontroller()->hidemessage();
    TWNDMaquetador *d = env.designer;
    TdtpDocument *doc = d->doc.get();
    auto *review = new TWNDNotFilled;
    setProgramWindow(QStringLiteral("TWNDNotFilled"), review);
    review->LoadRes(wndscreencontroller()->resourceFolder());
    ASSERT_EQ(doc->PageCount(), 5);
    // Every box holds a picture except the cover's, which lies under a
    // JPEG texture.
    for (int i = 1; i < doc->PageCount(); ++i)
        for (TDtpImage *box : emptyBoxes(doc->GetPage(i)))
            box->setOrigin(fo_localmini);
    ASSERT_FALSE(emptyBoxes(doc->GetPage(0)).isEmpty());
    QTemporaryDir dir;
    QImage texture(4, 3, QImage::Format_ARGB32);
    texture.fill(Qt::red);
    ASSERT_TRUE(texture.save(dir.filePath("cover.jpg"), "JPG"));
    CoverTextureScope textured(dir.filePath("cover.jpg"));
    ASSERT_TRUE(doc->GetPage(0)->TeJPGTexture());

    // A text far longer than its box, on the second spread.
    TDtpPage *second = doc->GetPage(2);
    TDtpMemo *memo = nullptr;
    for (TDtpShape *sh : second->GetDtpShapes())
        if (typeid(*sh) == typeid(TDtpMemo))
            memo = static_cast<TDtpMemo *>(sh);
    ASSERT_TRUE(memo);
    memo->setFontautosize(false);
    memo->setFontSize(40);
    memo->setText(QStringLiteral("Un texto demasiado largo para su caja ").repeated(30));
    second->activate();
    ASSERT_TRUE(waitFor([&] { return memo->HasWarning(); }));
    // A calendar whose saint's name cannot fit its small days, on the third.
    TDtpPage *third = doc->GetPage(3);
    auto *calendar = static_cast<TDtpCalendar *>(third->NewShape("TDtpCalendar"));
    ASSERT_TRUE(calendar);
    calendar->setdocbounds(20, 20, 60, 45, 0, true);
    calendar->Addevent(10, QString(), QStringLiteral("Saint Anthony Mary Claret of the very long name"), QString(),
                       QString(), QString(), QString(), false, false);
    calendar->Regenerate();
    ASSERT_TRUE(waitFor([&] { return calendar->HasWarning(); }));
    // A photo of 60 x 40 pixels in a box of 240 mm on the first spread.
    TDtpPage *first = doc->GetPage(1);
    QList<TDtpImage *> boxes;
    for (TDtpShape *sh : first->GetDtpShapes())
        if (typeid(*sh) == typeid(TDtpImage))
            boxes << static_cast<TDtpImage *>(sh);
    ASSERT_FALSE(boxes.isEmpty());
    const QString photo = dir.filePath("small.jpg");
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpegOf(Qt::darkYellow, 60, 40));
    }
    Timainfo info;
    info.origin = ro_user;
    boxes.first()->LoadImageFromFile(photo, false, false, {}, QString(), false, &info, true, true);
    ASSERT_TRUE(boxes.first()->HasWarning());

    // "Continuar" as the customer clicks it.
    d->MoveToPage(first);
    WindowTestEnvironment::clickOver(wndscreencontroller()->BNext());
    ASSERT_EQ(review->rootLayout()->parent(), d->LWND2());
    ASSERT_TRUE(review->MAds()->isVisible());
    const QString text = review->MAds()->toPlainText();
    EXPECT_TRUE(text.startsWith("ADVERTENCIA:")) << text.toStdString();
    EXPECT_TRUE(text.contains("En tu proyecto has introducido textos que, debido a su longitud, han quedado cortados. "
                              "Éstos se señalizan gráficamente con un símbolo de advertencia. Te sugerimos que los "
                              "revises y que intentes abreviarlos."));
    EXPECT_TRUE(text.contains("En tu calendario has introducido textos que, debido a su longitud, han quedado "
                              "cortados."));
    EXPECT_TRUE(text.contains("Tu proyecto incluye imágenes con una resolución insuficiente para garantizar una "
                              "calidad de impresión óptima, pudiendo aparecer \"pixeladas\"."));
    EXPECT_FALSE(text.contains("Las páginas")) << "the cover's empty box is not reviewed under its texture";
    // The first finding in page order is shown behind the dialog: the photo.
    EXPECT_EQ(doc->currentpage(), first);
    EXPECT_EQ(first->CurrentShape(), boxes.first());
    WindowTestEnvironment::screenshot(wndscreencontroller(), QStringLiteral("allfindings"));
    WindowTestEnvironment::clickOver(review->BCancel());
}

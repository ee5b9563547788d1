/*
 * Lets the customer mark page spreads for deletion on a scrolling grid of thumbnails. Init builds
 * one thumbnail per document page, in document order, so an index means the same in the grid and
 * the document. A click toggles the mark, kept in the thumbnail's Tag, and the count label and OK
 * button follow from the marks. OK copies the marked pages to LToDelete and drops the thumbnails
 * before calling back; the deleting itself is left to the callback. Scrolling by bar, wheel or
 * resize meets in LayoutThumbs, which keeps the offset ofy in range and places the thumbnails.
 */
#include "uwnddelpages.h"

#include "ui_uwnddelpages.h"

#include "dialogsupport.h"
#include "designerpanels.h"
#include "thumbwidgets.h"
#include "ufrmpageshow.h"
#include "uwndpagethumb.h"
#include "ubitmapspeedbutton.h"
#include "udtpdocument.h"
#include "udtppage.h"
#include "usession.h"
#include "uwebproduct.h"
#include "uwndscreencontroller.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The width a page's thumbnail takes in the dialog.
constexpr int kDelThumbWidth = 150;
// Extra height under the picture, which leaves room for the page label.
constexpr int kDelCaptionHeight = 22;

const TWebproduct *delPagesProduct()
{
    return TSession::InstanceIsNull() ? nullptr : TSession::instance()->prod;
}

} // namespace

TWNDDelPages::TWNDDelPages(QWidget *parent) : TWNDDialog(parent), ui(std::make_unique<Ui::TWNDDelPages>())
{
    ui->setupUi(this);
    ui->Bok->OnClick = [this](TObject *) { BokClick(); };
    ui->BCancel->OnClick = [this](TObject *) { BCancelClick(); };
    connect(ui->SB, &QScrollBar::valueChanged, this, [this] { SBChange(); });
    // The resize and wheel events of the thumbnail area reach this dialog only through the filter.
    ui->SBThumbs->installEventFilter(this);
    FormCreate();
}

TWNDDelPages::~TWNDDelPages()
{
    // This has to run in the destructor body, while ui still exists, because ClearThumbs reaches
    // the thumbnail area through it.
    ClearThumbs();
}

void TWNDDelPages::FormCreate()
{
    // These labels and the thumbnail captions are built in code from translated parts, so the form
    // translation must skip them.
    if (!TSession::InstanceIsNull())
        for (QObject *c : {static_cast<QObject *>(ui->L1), static_cast<QObject *>(ui->L2),
                           static_cast<QObject *>(ui->L3), static_cast<QObject *>(ui->SBThumbs)})
            TSession::instance()->AddTranslateFMXObjectExclusion(c);
    RegisterReadyForm(this);
}

void TWNDDelPages::LoadRes(const QString &dir)
{
    dressDialogButtons({ui->Bok, ui->BCancel});
    TWNDDialog::LoadRes(dir);
}

void TWNDDelPages::Init(TObject *p)
{
    LToDelete.clear();
    FCurrentPageThumbSelectedIndex = -1;
    ofy = 0;
    ClearThumbs();
    doc = dynamic_cast<TdtpDocument *>(p);
    const TWebproduct *prod = delPagesProduct();
    const QString inc = QString::number(prod ? prod->incpag : 0);
    ui->L1->setText(dialogTranslate(QStringLiteral("Debido a la encuadernación deberá eliminar las páginas de")) +
                    QLatin1Char(' ') + inc + QLatin1Char(' ') + dialogTranslate(QStringLiteral("en")) +
                    QLatin1Char(' ') + inc);
    ui->L2->setText(dialogTranslate(QStringLiteral("Seleccione las que desee eliminar")));
    translateDialog(this);
    if (doc)
        for (int i = 0; i < doc->PageCount(); ++i) {
            AddPageThumb(doc->GetPage(i));
            LabelThumb(i);
        }
    // The layout comes after the loop because it needs the full number of thumbnails and the size
    // of the first one.
    SBThumbsResize();
    UpdateDeleteCount();
}

void TWNDDelPages::AddPageThumb(TDtpPage *page)
{
    auto *thumb = new TWindowLessPagethumb(page);
    // A page without a width gets the 0.75 ratio, which makes the thumbnail 150 * 0.75 + 22 =
    // 134.5 high.
    const float aspect = page->DocWidth() > 0 ? page->DocHeight() / page->DocWidth() : 0.75f;
    thumb->Setwidth(kDelThumbWidth);
    thumb->Setheight(kDelThumbWidth * aspect + kDelCaptionHeight);
    thumb->Tag = 0;
    // The index is looked up at click time. A thumbnail no longer in the list gives -1, which
    // TogglePageForDeletion turns away.
    thumb->FOnClick = [this](TObject *s) {
        TogglePageForDeletion(int(Lthumbs.indexOf(static_cast<TWindowLessPagethumb *>(s))));
    };
    // The strip's picture of the page; a page the strip has not drawn yet
    // is drawn by the thumbnail itself shortly.
    const TWindowLessPagethumb *strip = TFrmPageShow::thumbOf(page);
    if (strip && !strip->bitmap().isNull() && strip->pictures() > 0)
        thumb->setbm(strip->bitmap());
    else
        thumb->setbm(static_cast<const QImage *>(nullptr));
    // Qt hides a widget when its parent is set, so it has to be shown again afterwards.
    thumb->getvisualcontrol()->setParent(ui->SBThumbs);
    thumb->getvisualcontrol()->show();
    Lthumbs.append(thumb);
}

// Entry 0 is the cover and the later entries are numbered by FirstLastSimple. With 0, entry 1
// reads 1-2 and entry 2 reads 3-4; with 2, entry 1 reads 2-3. Otherwise the first and last entries
// are single pages: of 6 entries, entry 1 reads 1, entry 4 reads 6-7 and entry 5 reads 2 * 6 - 4 =
// 8.
QString TWNDDelPages::PageLabel(int i) const
{
    const auto tr = [](const char *s) { return dialogTranslate(QString::fromUtf8(s)); };
    const TWebproduct *prod = delPagesProduct();
    const int fls = prod ? prod->FirstLastSimple : 0;
    const int count = doc ? doc->PageCount() : 0;
    const auto pair = [&](int a, int b) {
        return tr("Páginas") + QLatin1Char(' ') + QString::number(a) + QLatin1Char('-') + QString::number(b);
    };
    if (i == 0)
        return tr("Tapa");
    if (fls == 0)
        return pair(2 * i - 1, 2 * i);
    if (fls == 2)
        return pair(2 * i, 2 * i + 1);
    if (i == 1)
        return tr("Página") + QStringLiteral(" 1");
    if (i == count - 1)
        return tr("Página") + QLatin1Char(' ') + QString::number(2 * count - 4);
    return pair(2 * i - 2, 2 * i - 1);
}

void TWNDDelPages::LabelThumb(int index)
{
    // An index outside the list yields null from value(), so it is ignored.
    if (TWindowLessPagethumb *t = Lthumbs.value(index)) {
        t->caption = PageLabel(index);
        t->setText(t->caption);
    }
}

bool TWNDDelPages::marked(int index) const
{
    const TWindowLessPagethumb *t = Lthumbs.value(index);
    return t && t->Tag == 1;
}

QWidget *TWNDDelPages::thumbView(int index) const
{
    const TWindowLessPagethumb *t = Lthumbs.value(index);
    return t ? t->getvisualcontrol() : nullptr;
}

int TWNDDelPages::markedCount() const
{
    return int(std::count_if(Lthumbs.begin(), Lthumbs.end(), [](const TWindowLessPagethumb *t) { return t->Tag == 1; }));
}

QString TWNDDelPages::thumbCaption(int index) const
{
    const TWindowLessPagethumb *t = Lthumbs.value(index);
    return t ? t->caption : QString();
}

void TWNDDelPages::TogglePageForDeletion(int index)
{
    if (index < 0 || index >= Lthumbs.size() || !doc)
        return;
    const int n = markedCount();
    const TWebproduct *prod = delPagesProduct();
    qint32 minpag = 0, maxpag = 0;
    if (prod)
        prod->findpaginespossibles(minpag, maxpag, nullptr);
    TWindowLessPagethumb *thumb = Lthumbs[index];
    TDtpPage *page = thumb->TagObject;
    // Only marking is checked; a mark can be taken off at any time.
    if (thumb->Tag == 0) {
        QString refusal;
        // Each mark stands for two physical pages. With 40 pages and a minimum of 32, four marks
        // bring 40 - 8 = 32, so a fifth is refused. This test comes first, so its message wins
        // over the ones for the cover and the end pages.
        if (doc->NumFisicalPages() - 2 * n == minpag)
            refusal = QStringLiteral("No puedes eliminar más páginas");
        else if (page->istapa())
            refusal = QStringLiteral("No puedes eliminar la tapa");
        else if (page->editable() != pe_all)
            refusal = QStringLiteral("No puedes eliminar la primera o última página");
        if (!refusal.isEmpty()) {
            if (Twndscreencontroller *main = wndscreencontroller())
                main->showmessage(dialogTranslate(refusal));
            return;
        }
    }
    thumb->Tag = thumb->Tag ? 0 : 1;
    thumb->setbmopacity(thumb->Tag ? 0.5f : 1.0f);
    UpdateDeleteCount();
}

void TWNDDelPages::UpdateDeleteCount()
{
    const int n = markedCount();
    ui->L3->setText(dialogTranslate(QStringLiteral("Hay")) + QLatin1Char(' ') + QString::number(2 * n) +
                    QLatin1Char(' ') + dialogTranslate(QStringLiteral("páginas para eliminar")));
    const TWebproduct *prod = delPagesProduct();
    // The marked pages must make up whole increments. With an increment of 4, one mark (2 pages)
    // keeps OK disabled and two marks (4 pages) enable it. Testing the increment first also avoids
    // a remainder by zero.
    const int inc = prod ? prod->incpag : 0;
    // Without an increment no count can be deleted.
    ui->Bok->SetEnabled(n > 0 && inc > 0 && (2 * n) % inc == 0);
}

void TWNDDelPages::BokClick()
{
    if (!ui->Bok->Enabled())
        return;
    // The pages are collected before the thumbnails go, since the marks live in them. With the
    // thumbnails gone before the callback, it can delete pages while no thumbnail here refers to
    // them. The list keeps document order.
    LToDelete.clear();
    for (const TWindowLessPagethumb *t : std::as_const(Lthumbs))
        if (t->Tag == 1)
            LToDelete.append(t->TagObject);
    ClearThumbs();
    if (FOnOk)
        FOnOk(this);
}

void TWNDDelPages::BCancelClick()
{
    ClearThumbs();
    if (FOnCancel)
        FOnCancel(this);
}

void TWNDDelPages::ClearThumbs()
{
    // Updates are held back so that the area is not repainted for each thumbnail removed.
    ui->SBThumbs->setUpdatesEnabled(false);
    for (TWindowLessPagethumb *t : std::as_const(Lthumbs))
        TWindowLessbasethumb::dispose(t);
    Lthumbs.clear();
    ui->SBThumbs->setUpdatesEnabled(true);
}

// Places the thumbnails row by row from the offset ofy and returns the height of the whole
// content, or 0 when the form is not ready or there are none. The first thumbnail's size is used
// for the whole grid.
float TWNDDelPages::LayoutThumbs()
{
    if (!IsFormReady(this) || Lthumbs.isEmpty())
        return 0;
    const float tw = Lthumbs.first()->width();
    const float th = Lthumbs.first()->height();
    const int W = ui->SBThumbs->width();
    const int H = ui->SBThumbs->height();
    // Ten pixels of the width stay free: 500 wide with thumbnails of 150 gives 490 / 150, so 3
    // columns. At least one column is kept, which also guards the division below; 7 thumbnails
    // then count as 7 / 3 + 1 = 3 rows.
    fcolumns = std::max(1, int(std::floor((W - 10) / tw)));
    const float content = float(int(Lthumbs.size()) / fcolumns + 1) * th;
    if (ofy < 0)
        ofy = 0;
    // Stops the end of the content from rising above the lower edge. With content 600, height 400
    // and offset 300, only 300 would be left to show, so the offset goes back to 200.
    if (ofy > 0 && H > content - ofy)
        ofy = std::max(0.0f, content - H);
    {
        // Without the blocker, setting the bar would call SBChange, which would lay out again in
        // the middle of this layout.
        const QSignalBlocker block(ui->SB);
        ui->SB->setValue(int(ofy));
    }
    ui->SBThumbs->setUpdatesEnabled(false);
    float x = 0;
    float y = -ofy;
    for (TWindowLessPagethumb *t : std::as_const(Lthumbs)) {
        // A row breaks by the same width less 10 as the column count. The test on x keeps one
        // thumbnail in a row even when the area is narrower than it.
        if (x + tw > W - 10 && x > 0) {
            y += th;
            x = 0;
        }
        // At once: a click right after a scroll finds the thumbnail there.
        t->Animate(1, x, y, false);
        x += tw;
    }
    ui->SBThumbs->setUpdatesEnabled(true);
    ui->SBThumbs->update();
    return content;
}

void TWNDDelPages::SBChange()
{
    ofy = float(ui->SB->value());
    LayoutThumbs();
}

void TWNDDelPages::SBThumbsResize()
{
    // The layout runs first because its content height decides whether the bar is needed. The
    // bar's maximum equals the largest offset the layout allows: content 600 in a height of 400
    // gives 200.
    const float content = LayoutThumbs();
    const int H = ui->SBThumbs->height();
    if (content > H) {
        ui->SB->setMaximum(int(content) - H);
        ui->SB->show();
    } else {
        ui->SB->hide();
    }
}

bool TWNDDelPages::eventFilter(QObject *o, QEvent *e)
{
    if (o == ui->SBThumbs) {
        if (e->type() == QEvent::Resize)
            SBThumbsResize();
        else if (e->type() == QEvent::Wheel) {
            // The offset may leave its range here; LayoutThumbs pulls it back and moves the bar
            // along. A usual wheel notch of 120 scrolls by 120 pixels.
            ofy -= float(static_cast<QWheelEvent *>(e)->angleDelta().y());
            LayoutThumbs();
            // The wheel event ends here, while a resize is passed on so the area still handles it
            // itself.
            return true;
        }
        return false;
    }
    return TWNDDialog::eventFilter(o, e);
}

TBitmapSpeedButton *TWNDDelPages::Bok() const
{
    return ui->Bok;
}

TBitmapSpeedButton *TWNDDelPages::BCancel() const
{
    return ui->BCancel;
}

QLabel *TWNDDelPages::L1() const
{
    return ui->L1;
}

QLabel *TWNDDelPages::L3() const
{
    return ui->L3;
}

QWidget *TWNDDelPages::SBThumbs() const
{
    return ui->SBThumbs;
}

QScrollBar *TWNDDelPages::SB() const
{
    return ui->SB;
}

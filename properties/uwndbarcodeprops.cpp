/*
 * Binds one barcode object to an embedded position panel and a text memo, and writes the memo's
 * text to the object when the button is clicked. setbarcode links the object's size changes to the
 * position panel, while text travels back only through BGeneraClick.
 */
#include "uwndbarcodeprops.h"

#include "ui_uwndbarcodeprops.h"

#include "panelsupport.h"
#include "ubitmapspeedbutton.h"
#include "udtpbarcode.h"
#include "udtppage.h"
#include "upospanel.h"

#include <QPlainTextEdit>
#include <QTextCursor>

Twndbarcodeprops::Twndbarcodeprops(QWidget *parent) : TToolForm(parent), ui(std::make_unique<Ui::WNDBarcodeprops>())
{
    ui->setupUi(this);
    lay = ui->LBarcodeProps;
    m_root = ui->LBarcodeProps;
    frmpos = new TWNDPosPanel;
    // Only the position panel's frame is shown here. Its form has no parent, so the destructor has
    // to delete it.
    frmpos->LColor()->setParent(ui->ExpPos);
    frmpos->LColor()->setGeometry(0, 0, ui->ExpPos->width(), frmpos->LColor()->height());
    frmpos->LColor()->show();
    ui->BGenera->OnClick = [this](TObject *) { BGeneraClick(); };
    RegisterReadyForm(this);
}

Twndbarcodeprops::~Twndbarcodeprops()
{
    delete frmpos;
    // The root frame may have been moved into another parent. Then Qt would not delete it with
    // this form, so it is deleted here.
    if (m_root && m_root->parent() != this)
        delete m_root.data();
    lay = nullptr;
}

QFrame *Twndbarcodeprops::LBarcodeProps() const
{
    return ui->LBarcodeProps;
}

QPlainTextEdit *Twndbarcodeprops::MText() const
{
    return ui->MText;
}

TBitmapSpeedButton *Twndbarcodeprops::BGenera() const
{
    return ui->BGenera;
}

QWidget *Twndbarcodeprops::control(const QString &name) const
{
    return ui->LBarcodeProps->findChild<QWidget *>(name);
}

void Twndbarcodeprops::setbarcode(TDtpBarcode *s)
{
    // The object bound before is unhooked first, so its later size changes cannot overwrite the
    // boxes of the new one.
    if (Fbarcode)
        Fbarcode->OnSizeChange = nullptr;
    Fbarcode = s;
    frmpos->setshape(s);
    if (!s)
        return;
    doc = s->document();
    ui->MText->setPlainText(s->Text());
    // The object may outlive this panel (a pinned panel goes with its page).
    s->OnSizeChange = [pos = QPointer<TWNDPosPanel>(frmpos)](TDtpShape *o) {
        if (pos)
            pos->SetPos(o);
    };
    SetDefFocus();
}

void Twndbarcodeprops::SetDefFocus()
{
    if (Fbarcode)
        ui->MText->setPlainText(Fbarcode->Text());
    ui->MText->setFocus();
    QTextCursor c = ui->MText->textCursor();
    c.movePosition(QTextCursor::End);
    ui->MText->setTextCursor(c);
}

void Twndbarcodeprops::BGeneraClick()
{
    if (!Fbarcode)
        return;
    const QString text = ui->MText->toPlainText();
    runPanelHandler(QStringLiteral("barcodeprops.genera"), [&] { Fbarcode->setText(text); }, Fbarcode->page());
}

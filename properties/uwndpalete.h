#pragma once

#include "tobject.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class TBitmapSpeedButton;
class TColorPanel;

namespace Ui {
class WNDPalete;
}

// A preferred colour was stored: its index (0 .. 3) and the colour.
using TOnpredef = std::function<void(int index, quint32 c)>;

// The palette the colour windows embed: 25 fixed swatches, five preferred
// ones (the fifth always takes the colour of the free colour panel) and the
// free colour panel, which "Mas colores" shows in the swatches' place.
// The selected swatch has Tag 1 and the frame Rsel around it. Its root LO
// goes into the embedding window.
class Twndpalete : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit Twndpalete(QWidget *parent = nullptr);
    ~Twndpalete() override;

    quint32 color() const;
    void Setcolor(quint32 v);

    void SelectColor(QFrame *r);
    void AddColor(QFrame *r);
    quint32 findbasiccolor() const;
    void setpredefcolor(int index, quint32 v);
    void getpredefcolor(int index, quint32 &v) const;

    // --- handlers --------------------------------------------------------------------------
    void CPColorChange();
    void r3Click(QFrame *r);
    void PrefButtonClick(int index);
    void BMoreClick();

    // --- controls --------------------------------------------------------------------------
    QFrame *LO() const;
    QFrame *Rsel() const;
    TColorPanel *CPColor() const;
    TBitmapSpeedButton *button(const QString &name) const;
    QFrame *swatch(const QString &name) const;

    // A swatch's fill colour and its selection mark.
    static quint32 swatchColor(const QFrame *r);
    static void setSwatchColor(QFrame *r, quint32 c);
    static int swatchTag(const QFrame *r);

    // --- events (fired only when set) --------------------------------------------------------
    TNotifyEvent fonchange; // sender: the palette
    TOnpredef fOnpredef;

    // --- fields ---------------------------------------------------------------------------------
    QList<QFrame *> L;      // r1 .. r25
    QList<QFrame *> LPredef; // RPref1 .. RPref5

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void FormCreate();
    void fireChange();

    std::unique_ptr<Ui::WNDPalete> ui;
    // The root may go with the window it was lent to.
    QPointer<QFrame> m_root;
};

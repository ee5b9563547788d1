#pragma once

#include "ubookform.h"
#include "uwebresource.h"

#include <QList>
#include <QPointer>

#include <memory>

class QLabel;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TImageAbsoluteOpacity;
class TVertScrollBox;
class TprodAcabado;
class TwebAcabado;
class Twndscreencontroller;

namespace Ui {
class TWNDSelAcabados;
}

// The four download handlers of the finishes catalogue's pictures that
// every loader of the catalogue hands to the server client: those of the
// program's finishes step, looked up when a download ends (nothing happens
// while there is none).
struct FinishPictureHandlers
{
    TWebresourceEndevent OnIcoGetted;
    TWebresourceEndevent OnSubIcoGetted;
    TWebresourceEndevent OnImageGetted;
    TWebresourceEndevent OnSubImageGetted;
};
FinishPictureHandlers finishPictureHandlers();

// The session's finishes catalogue fetched with those handlers; a failure
// reaches the caller and leaves the session without one.
void loadFinishesCatalogue();

// The finishes step: the product's finishes that are settled before the
// theme, one after the other; each finish shows its categories and the
// options of the open one, and an option click chooses it for the product.
// Its download handlers keep every finish picture in INVOICEOPTIONS, show
// the one of the finish on screen and pass it on to the order window and
// the project browser (finishDownloadForwardHook).
class TWNDSelAcabados : public TBookForm
{
    Q_OBJECT
public:
    explicit TWNDSelAcabados(QWidget *parent = nullptr);
    ~TWNDSelAcabados() override;

    // Shows the finish at currentacabadopos; false when the finishes
    // catalogue cannot be fetched.
    bool Init() override;
    void DeInit() override;

    void BNextClick(TObject *Sender);
    void BpriorClick(TObject *Sender);
    void CatButClick(TBitmapSpeedButton *button);
    void SubAcabadoButClick(TBitmapSpeedButton *button);

    // Empties the list; raises "wndacabados>lacabados not assigned" once
    // the list has gone.
    void Clearacabados();
    void Addacabado(TprodAcabado *a);

    // The download handlers (the sender is the finished download job, whose
    // owner is the finish or the option).
    void OnIcoGetted(TObject *sender, bool cancel);
    void OnImageGetted(TObject *sender, bool cancel);
    void OnSubIcoGetted(TObject *sender, bool cancel);
    void OnSubImageGetted(TObject *sender, bool cancel);

    void SBCatsResize();
    void SBSubacabadosResize();
    void LayleftResize() {}
    void Layout1Resize() {}
    void Layout3Resize() {}

    // The product's finishes to choose, in order; the entries are the
    // product's.
    std::unique_ptr<QList<TprodAcabado *>> LAcabados;
    // The index in LAcabados of the finish on screen.
    int currentacabadopos = 0;
    QList<TBitmapSpeedButton *> LButCats;
    QList<TBitmapSpeedButton *> LButSubAcabados;

    // --- controls (LTop and its memos sit in the main window's top bar
    // while the step is shown) ---
    QWidget *LTop() const;
    QPlainTextEdit *MDesc() const;
    QPlainTextEdit *LCurrent() const;
    QWidget *LCats() const;
    TVertScrollBox *SBCats() const;
    TVertScrollBox *SBSubacabados() const;
    QLabel *TAcabado() const;
    TImageAbsoluteOpacity *Iico() const;
    TImageAbsoluteOpacity *Ima() const;
    QLabel *TImawait() const;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    static Twndscreencontroller *host();
    // The entry on screen, or null when the position is outside the list.
    TprodAcabado *shownEntry() const;
    void clearButtons();
    // Whether the product leaves the option out; logs an unavailable preset
    // or chosen option (and forgets the chosen one).
    bool unavailable(TprodAcabado *pa, const class TWebAcabadoOption *o);
    void showProductLine();
    // Next went no further than the last finish.
    void stayOnLastFinish();

    std::unique_ptr<Ui::TWNDSelAcabados> ui;
    QPointer<QWidget> m_top;
};

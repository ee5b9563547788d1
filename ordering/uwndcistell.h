#pragma once

#include "ubookform.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLabel;
class QPlainTextEdit;
class TBitmapSpeedButton;
class TprodAcabado;
class TSubprodAcabado;
class TVertScrollBox;
class TwebAcabado;
class TWebAcabadoOption;

namespace Ui {
class TWNDCistell;
}

// One finish line of the purchase summary: the chosen option, its catalogue
// finish (null when the catalogue lacks it) and the product's finish.
class TResumitem
{
public:
    TResumitem(TprodAcabado *pa, TwebAcabado *a, TWebAcabadoOption *ao) : ao(ao), a(a), pa(pa) {}

    TWebAcabadoOption *ao = nullptr;
    TwebAcabado *a = nullptr;
    TprodAcabado *pa = nullptr;
};

// An amount as the customer reads it: "##0.00" with the regional decimal
// mark.
QString formatAmount(double v);

// The local and the server's totals compared as an order needs them: the
// local total as the summary shows it (with rounded, to one decimal:
// shownTotal) must be the server's total exactly.
bool pricesAgree(float local, float server, bool rounded);

// Whether the product's entry for an option holds it outside its page
// limits at that physical page count.
bool outsidePageLimits(const TSubprodAcabado *sub, int fisicalpages);
// Whether the book goes without the product's finish pa (a its catalogue
// finish): the pages' templates rule out the finish, or every option the
// product offers of it, so that the laboratory prices it as absent. Such a
// finish has no button, no choice, no summary line and no place in the
// order.
bool acabadoLeftOutByTemplates(const TprodAcabado *pa, const TwebAcabado *a, const QStringList *LBasetemplates);
// Why the book, which may not go without the product's finish pa, has no
// option of it, in the customer's language: a heading naming the finish;
// for each option the product offers of it what stands in the way (the
// pages it needs, another finish's choice that rules it out, the pages'
// templates), or that the product offers none; then the one way out that
// works, found by trying it: the option of another finish to choose in the
// order window, the page count to reach in the designer (with the option to
// choose then, where one is needed), or that the book cannot be ordered as
// it stands. Empty when an option of pa is allowed now.
QString acabadoOutOfReach(TprodAcabado *pa, int fisicalpages, const QStringList *LBasetemplates);
// The one check every way into an order makes (the order window's
// "Comprar", going back from it) before anything that needs the finishes'
// options: empty when every finish the book may not go without has its
// option, so that the order carries what the window shows; otherwise what
// the customer can do, in the customer's language: "Debes seleccionar una
// opción de" the finish where its own rows offer an option the book can
// take, else acabadoOutOfReach of the first finish without one. The
// choices are left as they were.
QString orderObstacle(int fisicalpages, const QStringList *LBasetemplates);
// The page count a customer reads for that many physical pages: two more
// for a book whose first and last pages are single.
int shownPageCount(int fisicalpages);

// The one choice of finishes that the order window, the project browser
// and the order share, made before any price and before an order goes:
// for every finish of the current product, the choice is dropped when the
// product does not offer that option (its entry not available; with one
// available entry, any other), when the finish or the option is ruled out
// by a page's template, when the option lies outside its page limits, or
// when another finish's choice rules its category out; a finish without a
// choice then takes the only option the product offers, else its preset
// (the product's own, else the catalogue's last) when that is allowed.
// A finish ruled out by a template keeps no choice: it is neither priced,
// shown in the summary nor ordered. Answers the chosen options it took
// away.
QList<TWebAcabadoOption *> chooseAcabados(int fisicalpages, const QStringList *LBasetemplates);
// Whether that one choice lets the product's finish pa have option o with
// the other finishes' choices as they stand, and whether choosing it (as
// chooseAcabadoOption does) keeps o and leaves no finish that has an option
// without one: what an option row offers. The choices are as they were
// afterwards.
bool acabadoOptionAllowed(TprodAcabado *pa, TWebAcabadoOption *o, int fisicalpages, const QStringList *LBasetemplates);
// Makes o the choice of the product's finish pa as a click on its row does:
// every other finish whose choice rules o's category out takes the first
// preset of that choice's category, then the one choice is made whole
// (chooseAcabados).
void chooseAcabadoOption(TprodAcabado *pa, TWebAcabadoOption *o, int fisicalpages, const QStringList *LBasetemplates);

// The purchase summary pane: the store's purchase conditions, the product
// and its chosen finishes with their amounts, shipping, VAT and the totals,
// and the order button. Its root "LO" is embedded by its owner (the order
// window, the project browser); it never shows itself.
class TWNDCistell : public QWidget, public TObject
{
    Q_OBJECT
public:
    explicit TWNDCistell(QWidget *parent = nullptr);
    ~TWNDCistell() override;

    // Computes and shows the summary for that physical page count and base
    // templates; answers the total with VAT, or -2 when the calculation
    // failed (logged) or the server's price disagrees with the local one.
    float GetPreu(int fisicalpages, const QStringList *LBasetemplates, bool calc_online);
    // Whether the last GetPreu failed because the server's price could not
    // be had (its call raised), rather than for a price that differs or a
    // local calculation that failed.
    bool serverPriceFailed() const { return m_serverFailed; }
    // The option ids that price the current product: every finish but
    // paexclusion with ao2 in place of its selection when ao2 is one of its
    // options, else its selection. A chosen option that the product lists
    // no entry for gets a neutral one. With LResum, the summary's lines: the
    // pre finishes, then those only post.
    static QStringList GetLAcabados(TprodAcabado *paexclusion, TWebAcabadoOption *ao2,
                                    std::vector<TResumitem> *LResum);
    // The goods' prices without shipping and VAT that the summary's lines
    // split the goods by: the first with none of the options the summary
    // shows (the product's line), then with each of them added in the
    // summary's order, the last being the goods of the whole choice.
    static QList<double> SummarySteps(int fisicalpages, const std::vector<TResumitem> &LResum,
                                      const QStringList *LBasetemplates);
    // The local price with VAT of the current product with the options L,
    // without the shipping: the goods alone. An option's TagFloat, which
    // its row in the order window shows, is the difference the option makes
    // to it, so that an option's weight that moves the parcel into another
    // shipping step is no part of what the option costs; the summary's lines
    // are split by SummarySteps. vat gets the VAT percentage when given.
    // Raises as the price calculation does.
    static float GoodsPrice(int fisicalpages, const QStringList &L, const QStringList *LBasetemplates,
                            float *vat = nullptr);
    void Clear();
    void BpreuClick();

    TNotifyEvent OnOk;

    QWidget *LO() const;
    TBitmapSpeedButton *Bpreu() const;
    TVertScrollBox *LResum2() const;
    QLabel *LEnviament() const;
    QLabel *Lpreutotalsiniva() const;
    QLabel *LpreuIva() const;
    QLabel *LIVA() const;
    QLabel *Lpreutotal() const;
    QPlainTextEdit *MDesc() const;
    // The summary lines shown, each with its "Label6", "Label7", "Label8".
    const QList<QWidget *> &lines() const { return LresumObjects; }

private:
    void clearLines();
    // Fills summary line index, made when there are fewer lines; the amount
    // in cents.
    void addLine(int index, const QString &name, const QString &detail, qint64 cents, bool breakdownHidden);
    void placeLines();
    void showUnknown();

    std::unique_ptr<Ui::TWNDCistell> ui;
    QList<QWidget *> LresumObjects;
    QPointer<QWidget> m_lo;
    bool m_serverFailed = false;
};

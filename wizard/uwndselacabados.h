#pragma once

#include "placeholderbases.h"
#include "uwebresource.h"

#include <QList>

#include <memory>

class TprodAcabado;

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

// The finishes step: the product's finishes that are settled before the
// theme, one after the other. The product step fills its list; the step
// itself is shown as a placeholder until its window lands. Its download
// handlers keep every finish picture in INVOICEOPTIONS and pass it on to
// the order window and the project browser (finishDownloadForwardHook).
class TWNDSelAcabados : public PlaceholderStep
{
    Q_OBJECT
public:
    explicit TWNDSelAcabados(QWidget *parent = nullptr);
    ~TWNDSelAcabados() override;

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

    // The product's finishes to choose, in order; the entries are the
    // product's.
    std::unique_ptr<QList<TprodAcabado *>> LAcabados;
    // The index in LAcabados of the finish on screen.
    int currentacabadopos = 0;
};

#pragma once

#include <QList>

class TBasePage;
class TDocImageInfo;
class TWebtemplate;

// The choice of a template page for one page of the automatic filling.
//
// The candidates are every page of every template of templates, in order.
// With photos, a candidate qualifies in mode 3 when it has one slot of the
// same kind for every photo (featured or plain, landscape or portrait); in
// mode 2 when it has as many landscape and portrait photoSlots as photos of each
// orientation and at least as many featured photoSlots of each orientation as
// featured photos; in mode 1 when the orientations alone match; in mode 0
// when the photoSlots are as many as the photos; in mode -1 when they are more.
// Without photos, mode 1 takes the candidates with photoCount photoSlots, mode 0
// every candidate and the other modes none. A slot is an editable image of
// exactly the base image class.
//
// lineal: the qualified candidate at index ("List index out of bounds" when
// there is none there). Otherwise null without a qualified candidate, the
// only one, or one of the least used (tag_int) among several, a shuffle
// through Clock::random deciding among equals.
TBasePage *ChooseTemplatePage(const QList<TWebtemplate *> *templates, const QList<TDocImageInfo *> *photos, int mode,
                              int photoCount, bool lineal, int index);

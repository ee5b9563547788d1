#pragma once

#include <QList>
#include <QStringList>

#include <functional>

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

class TPageInfo;

// The automatic filling of a book: which template page each page or spread
// uses and which photos go into it, in reading order. Every routine runs on
// the main thread; a filling run counts the uses of the template pages in
// their tag_int.

// Told, for a page whose photos found no page of one slot per photo, the
// numbers of plain landscape, featured landscape, plain portrait and
// featured portrait photos.
using TAutoUnmatchedEvent = std::function<void(int plainLandscape, int featuredLandscape, int plainPortrait,
                                               int featuredPortrait)>;

// One page: chooses a page of templates for up to count photos of remaining
// from start (backward from the end of that range when fromEnd), trying the
// modes 3 down to lowestMode and pushing out featured and dropping plain
// photos between the choices. The placed photos move from remaining to used
// as copies; null when no page fits, remaining and used unchanged.
TBasePage *FillAutoPage(bool lineal, int index, QList<TDocImageInfo *> &remaining, int start, int count,
                        const QList<TWebtemplate *> *templates, QList<TDocImageInfo *> &used, bool fromEnd,
                        int lowestMode, const TAutoUnmatchedEvent &onUnmatched = {});

// The whole book: a new page list (the caller owns its entries) and used
// rewritten with one entry per image slot in page order, an empty filename
// for a slot left empty. With firstLastSimple 1 the book begins and ends
// with a single page of singles.
QList<TPageInfo *> FillAutoPages(const QList<TWebtemplate *> *singles, const QList<TWebtemplate *> &spreads,
                                 int firstLastSimple, float photosPerPage, const QList<TDocImageInfo *> &photos,
                                 int &leftover, const TAutoUnmatchedEvent &onUnmatched, QList<TDocImageInfo *> &used,
                                 int &emptySlots, int thinnerSpreads, bool lineal);

// Adds an empty entry to list for every image slot of page after the first
// placed ones (inserted just before the page's placed photos at the end of
// the list when insert); answers their number. list may be null.
int AddEmptySlotEntries(const TBasePage *page, int placed, QList<TDocImageInfo *> *list, bool insert);

// Book pages of a page list: 2 per spread, 1 per single page, 0 without a
// template page.
int CountAutoPages(const QList<TPageInfo *> &pages);

// Adds or removes spreads (and their photo entries) until the page count is
// the first allowed count above current, or within minPages..maxPages;
// answers the count reached (current when nothing changes).
int AdjustAutoPagesToAllowedCount(int firstLastSimple, int minPages, int maxPages, const QStringList &allowed,
                                  int current, const QList<TWebtemplate *> &spreads, QList<TPageInfo *> &pages,
                                  QList<TDocImageInfo *> &used, float photosPerPage);

// A random page of templates with exactly count image shapes, or null.
TBasePage *RandomPageWithImageCount(const QList<TWebtemplate *> &templates, int count);

// Frees every entry of the list and empties it: a list of photo entries
// owns them (the session's list whoever made them).
void FreeAutoPhotoEntries(QList<TDocImageInfo *> &used);

// Decoration items and icons, the catalogue's pictures and icons, and the
// store's logos and slides: the picture named by the request (ITEM, ICO,
// IMAGE or FILE) from the data folder, typed by its extension, or the
// action's own file when the folder has no such picture.
#include "labserver.h"

namespace lab {

namespace {

Reply namedPicture(const ActionRequest &req, const char *nameParam, const char *action)
{
    const std::string name = req.param(nameParam);
    if (!name.empty()) {
        try {
            return req.sharedFixtureReply(name);
        } catch (const NotFound &) {
        }
    }
    for (const char *ext : {".jpg", ".png", ".jng", ".webp"}) {
        try {
            return req.sharedFixtureReply(std::string(action) + ext);
        } catch (const NotFound &) {
        }
    }
    throw NotFound(std::string("no picture for ") + action);
}

ActionHandler pictureBy(const char *nameParam, const char *action)
{
    return [nameParam, action](const ActionRequest &req) { return namedPicture(req, nameParam, action); };
}

} // namespace

const std::map<std::string, ActionHandler> &resourceActions()
{
    static const std::map<std::string, ActionHandler> table = {
        {"GetClipArtItem", pictureBy("ITEM", "GetClipArtItem")},
        {"GetMaskItem", pictureBy("ITEM", "GetMaskItem")},
        {"GetFrameItem", pictureBy("ITEM", "GetFrameItem")},
        {"GetFondoItem", pictureBy("ITEM", "GetFondoItem")},
        {"GetClipArtIco", pictureBy("ICO", "GetClipArtIco")},
        {"GetFrameIco", pictureBy("ICO", "GetFrameIco")},
        {"GetThemeICO", pictureBy("ICO", "GetThemeICO")},
        {"GetThemeImage", pictureBy("IMAGE", "GetThemeImage")},
        {"GetAcabadoIco", pictureBy("ICO", "GetAcabadoIco")},
        {"GetAcabadoImage", pictureBy("IMAGE", "GetAcabadoImage")},
        {"GetProductImage", pictureBy("IMAGE", "GetProductImage")},
        {"GetProductIco", pictureBy("ICO", "GetProductIco")},
        {"GetLogoSubstore", pictureBy("FILE", "GetLogoSubstore")},
        {"GetSubstoreVisualBackGround", pictureBy("FILE", "GetSubstoreVisualBackGround")},
    };
    return table;
}

} // namespace lab

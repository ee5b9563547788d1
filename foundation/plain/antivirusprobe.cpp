/*
 * Looks for installed antivirus daemons by testing a fixed table of paths below a root folder. The
 * caller passes table and root to the search; the stored root is shared state behind a mutex and
 * is handed out as a copy.
 */
#include "antivirusprobe.h"

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex &antivirusRootMutex()
{
    static std::mutex m;
    return m;
}

std::string &antivirusRootValue()
{
    static std::string root;
    return root;
}

bool isExecutableFile(const std::string &path)
{
    struct stat st;
    // stat follows symbolic links, so a link to an executable regular file counts; a folder does
    // not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::vector<KnownAntivirus> knownAntivirusProducts()
{
    return {
        {"ClamAV", {"/usr/sbin/clamd", "/usr/bin/clamd", "/usr/local/sbin/clamd"}},
        {"Sophos Anti-Virus", {"/opt/sophos-av/bin/savd"}},
        {"ESET Endpoint Antivirus", {"/opt/eset/eea/sbin/startd"}},
        {"ESET File Security", {"/opt/eset/efs/sbin/startd"}},
        {"Kaspersky Endpoint Security", {"/opt/kaspersky/kesl/bin/kesl"}},
        {"Bitdefender Endpoint Security Tools", {"/opt/bitdefender-security-tools/bin/bdsecd"}},
        {"Microsoft Defender", {"/opt/microsoft/mdatp/sbin/wdavdaemon"}},
    };
}

FoundAntivirus findAntivirus(const std::vector<KnownAntivirus> &products, const std::string &root)
{
    FoundAntivirus found;
    for (const KnownAntivirus &product : products) {
        for (const std::string &path : product.paths) {
            if (isExecutableFile(root + path)) {
                // The path is stored without root, as the table has it.
                found = {product.name, path};
                // Leaves only the inner loop, so a later product still overwrites this one: with
                // both ESET entries present, "ESET File Security" is returned.
                break;
            }
        }
    }
    return found;
}

void setAntivirusRoot(const std::string &root)
{
    std::lock_guard lock(antivirusRootMutex());
    antivirusRootValue() = root;
}

std::string antivirusRoot()
{
    std::lock_guard lock(antivirusRootMutex());
    return antivirusRootValue();
}

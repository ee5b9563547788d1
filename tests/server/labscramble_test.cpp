// The laboratory's unscramblers against the client's scrambler: the logs the
// client sends must read back on the service's side byte for byte.
#include "buildsettings.h"
#include "labscramble.h"
#include "uEncrypt.h"

#include <gtest/gtest.h>

namespace {

std::string sampleBytes(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + 7) % 256);
    return s;
}

} // namespace

TEST(LabScramble, ReadsTheClientsSessionLogAtEverySize)
{
    // 65536 and its neighbours: the position counter is 16 bits wide.
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 1000u, 65535u, 65536u, 65537u}) {
        const std::string plain = sampleBytes(n);
        const QString sent =
            ScrambleText(QByteArray(plain.data(), static_cast<qsizetype>(plain.size())), PHOTOBOOK_SESSION_LOG_KEY);
        EXPECT_EQ(labscramble::unscrambleLog(sent.toStdString()), plain) << n;
        EXPECT_EQ(labscramble::scrambleLog(plain), sent.toStdString()) << n;
    }
}

TEST(LabScramble, LoginScramblerIsHexAndInvertible)
{
    const std::string user = "cliente@example.com";
    const std::string pwd = "contraseña & más";
    const std::string u = labscramble::scrambleLogin(user, false);
    const std::string p = labscramble::scrambleLogin(pwd, true);
    EXPECT_EQ(u.size(), user.size() * 2);
    EXPECT_EQ(u.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(labscramble::unscrambleLogin(u, false), user);
    EXPECT_EQ(labscramble::unscrambleLogin(p, true), pwd);
    // The two start keys differ, so one text scrambles two ways.
    EXPECT_NE(labscramble::scrambleLogin(user, true), u);
    EXPECT_THROW(labscramble::unscrambleLogin("ABC", false), std::invalid_argument);
    EXPECT_THROW(labscramble::unscrambleLogin("zz", false), std::invalid_argument);
}

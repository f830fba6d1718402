// The mail client against Debian's aiosmtpd (plain, TLS, STARTTLS; AUTH PLAIN
// and LOGIN) and against a scripted peer for stalls, 421 and odd replies.
#include "AiosmtpdServer.h"
#include "EmailAddress.h"
#include "MimeMessage.h"
#include "MimeText.h"
#include "MimeAttachment.h"
#include "ScriptedSmtpPeer.h"
#include "SilentListener.h"
#include "SmtpClient.h"
#include "../../common/LoopbackSocket.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {
// Collects every smtpError emission as its int value and every progress pair, in the order they
// arrive, so tests can compare whole sequences. The lambdas capture this, so the Recorder must
// stay alive as long as its client can still emit.
struct Recorder {
    std::vector<int> errors;
    std::vector<std::pair<qint64, qint64>> progress;
    // Each call adds another connection, so attaching twice to one client would record every
    // signal twice.
    void Attach(SmtpClient& client)
    {
        QObject::connect(&client, &SmtpClient::smtpError, [this](SmtpClient::SmtpError e) { errors.push_back(int(e)); });
        QObject::connect(&client, &SmtpClient::progress,
                         [this](qint64 handled, qint64 total) { progress.emplace_back(handled, total); });
    }
};

// Sender b@x.org "bug", one recipient s@x.org "support", one text part.
struct SmallMail {
    EmailAddress sender{QStringLiteral("bugs@example.org"), QStringLiteral("bug")};
    EmailAddress recipient{QStringLiteral("support@example.org"), QStringLiteral("support")};
    MimeText text;
    // The message keeps only pointers to sender, recipient and text. Members are destroyed in
    // reverse order, so message goes first and does not outlive what it points to.
    MimeMessage message;
    // Builds a one-part mail with body as its text; the fixed addresses and subject are what the
    // real-server test checks against what aiosmtpd stored.
    explicit SmallMail(const QString& body)
    {
        text.SetText(body);
        message.SetSender(&sender);
        message.AddRecipient(&recipient);
        message.SetSubject(QStringLiteral("Subject line"));
        message.AddPart(&text);
    }
};

// Plain TCP client to the scripted peer on loopback with stored credentials; tests then call
// Login() with no arguments, which uses them.
std::unique_ptr<SmtpClient> ScriptedClient(const ScriptedSmtpPeer& peer)
{
    auto client = std::make_unique<SmtpClient>(QStringLiteral("127.0.0.1"), peer.Port(), SmtpClient::TcpConnection);
    client->SetUser(QStringLiteral("u"));
    client->SetPassword(QStringLiteral("p"));
    return client;
}
} // namespace

// Runs connect, login, send and quit against a real aiosmtpd for each of the six pairings of
// connection type and AUTH mechanism. It then checks what the server stored: envelope, TLS flag,
// mechanism, headers, no defects, and a body that survives lines that start with dots and a bare
// CR.
TEST(SmtpClientTest, SendsToARealServerOverEveryConnectionAndLogin)
{
    struct Case {
        AiosmtpdServer::Mode mode;
        SmtpClient::ConnectionType type;
        SmtpClient::AuthMethod method;
        const char* mechanism;
        bool tls;
    };
    // Each server mode is paired with its client type: Plain with TcpConnection, Tls with
    // SslConnection, StartTls with TlsConnection.
    const Case cases[] = {
        {AiosmtpdServer::Plain, SmtpClient::TcpConnection, SmtpClient::AuthPlain, "PLAIN", false},
        {AiosmtpdServer::Plain, SmtpClient::TcpConnection, SmtpClient::AuthLogin, "LOGIN", false},
        {AiosmtpdServer::Tls, SmtpClient::SslConnection, SmtpClient::AuthPlain, "PLAIN", true},
        {AiosmtpdServer::Tls, SmtpClient::SslConnection, SmtpClient::AuthLogin, "LOGIN", true},
        {AiosmtpdServer::StartTls, SmtpClient::TlsConnection, SmtpClient::AuthPlain, "PLAIN", true},
        {AiosmtpdServer::StartTls, SmtpClient::TlsConnection, SmtpClient::AuthLogin, "LOGIN", true},
    };
    // Lines that would end the data early or break it if sent as they stand.
    const QString body = QStringLiteral("It stopped.\n.\n.hidden line\nbare\rCR\r\n..two dots\nend");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mechanism + std::string(c.tls ? " over TLS " : " plain ") + std::to_string(int(c.type)));
        AiosmtpdServer server(c.mode);
        ASSERT_NE(server.Port(), 0);
        SmtpClient client(QStringLiteral("127.0.0.1"), server.Port(), c.type);
        // Trusting the test certificate authority is what lets the TLS cases connect; the
        // untrusted-server test leaves this call out and fails.
        client.AddCaCertificates(QSslCertificate::fromPath(AiosmtpdServer::CertificateFile()));
        client.SetUser(QString::fromLatin1(AiosmtpdServer::kUser));
        client.SetPassword(QString::fromLatin1(AiosmtpdServer::kPassword));
        client.SetAuthMethod(c.method);
        Recorder recorder;
        recorder.Attach(client);
        SmallMail mail(body);
        // Estimating before sending sets GetTotalBytes(), which the last progress pair must equal.
        client.EstimateTotalBytes(&mail.message);

        ASSERT_TRUE(client.ConnectToHost());
        ASSERT_TRUE(client.Login());
        ASSERT_TRUE(client.SendMail(&mail.message));
        EXPECT_EQ(client.GetResponseCode(), 250);
        client.Quit();
        EXPECT_TRUE(recorder.errors.empty());
        ASSERT_FALSE(recorder.progress.empty());
        // The last report must be (total, total), and no report may exceed the total.
        EXPECT_EQ(recorder.progress.back(), std::make_pair(client.GetTotalBytes(), client.GetTotalBytes()));
        for (const auto& step : recorder.progress)
            EXPECT_LE(step.first, step.second);

        const QJsonObject stored = server.WaitForMail(1);
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(stored["mail_from"].toString(), QStringLiteral("bugs@example.org"));
        EXPECT_EQ(stored["rcpt_tos"].toArray().first().toString(), QStringLiteral("support@example.org"));
        EXPECT_EQ(stored["tls"].toBool(), c.tls);
        EXPECT_EQ(stored["logins"].toArray().first().toObject()["mechanism"].toString(), QLatin1String(c.mechanism));
        EXPECT_EQ(stored["subject"].toString(), QStringLiteral("Subject line"));
        EXPECT_EQ(stored["from"].toString(), QStringLiteral("bug <bugs@example.org>"));
        EXPECT_TRUE(stored["defects"].toArray().isEmpty());
        // Line endings are compared loosely. CRLF becomes LF in the received text; in the sent
        // body CRLF and then any bare CR become LF, so the bare CR may arrive as a line break.
        // trimmed() drops surrounding whitespace such as a final line break.
        QString received = stored["texts"].toArray().first().toString();
        received.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QString sent = body;
        sent.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        EXPECT_EQ(received.trimmed(), sent);
    }
}

// A wrong password is refused with 535 and exactly two errors, ClientError then
// AuthenticationFailedError. With no CA certificates added, a TLS or STARTTLS server is not
// trusted, and ConnectToHost fails with ConnectionTimeoutError as its last error.
TEST(SmtpClientTest, AWrongPasswordOrAnUntrustedServerStopsBeforeTheMail)
{
    {
        AiosmtpdServer server(AiosmtpdServer::Plain);
        ASSERT_NE(server.Port(), 0);
        SmtpClient client(QStringLiteral("127.0.0.1"), server.Port(), SmtpClient::TcpConnection);
        Recorder recorder;
        recorder.Attach(client);
        ASSERT_TRUE(client.ConnectToHost());
        // This overload takes the user, password and method directly instead of the stored ones.
        EXPECT_FALSE(client.Login(QString::fromLatin1(AiosmtpdServer::kUser), QStringLiteral("wrong"),
                                  SmtpClient::AuthLogin));
        EXPECT_EQ(client.GetResponseCode(), 535);
        EXPECT_EQ(recorder.errors, (std::vector<int>{SmtpClient::ClientError, SmtpClient::AuthenticationFailedError}));
    }
    // Without the test authority the certificate proves nothing: no
    // password goes out, the connection fails as not established.
    for (auto mode : {AiosmtpdServer::Tls, AiosmtpdServer::StartTls}) {
        AiosmtpdServer server(mode);
        ASSERT_NE(server.Port(), 0);
        SmtpClient client(QStringLiteral("127.0.0.1"), server.Port(),
                          mode == AiosmtpdServer::Tls ? SmtpClient::SslConnection : SmtpClient::TlsConnection);
        Recorder recorder;
        recorder.Attach(client);
        EXPECT_FALSE(client.ConnectToHost()) << int(mode);
        ASSERT_FALSE(recorder.errors.empty());
        EXPECT_EQ(recorder.errors.back(), SmtpClient::ConnectionTimeoutError) << int(mode);
    }
}

// The response code and text come from the last line of a multi-line EHLO reply, whether lines end
// in CRLF or a bare LF. A code that is not a number yields 0 and a failed connect.
TEST(SmtpClientTest, MultiLineRepliesAreReadToTheirLastLine)
{
    struct Case {
        const char* what;
        std::string ehloReply;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"three lines", "250-scripted\r\n250-SIZE 100\r\n250 AUTH PLAIN\r\n", 250, "250 AUTH PLAIN"},
        {"last line is the code alone", "250-scripted\r\n250\r\n", 250, "250"},
        {"lines in one piece with a bare LF", "250-a\n250 b\n", 250, "250 b"},
        {"a text that is no number", "2x0 what\r\n", 0, "2x0 what"},
    };
    for (const Case& c : cases) {
        // The step with an empty pattern is the greeting sent on connect; "EHLO*" answers any EHLO
        // line.
        ScriptedSmtpPeer peer({{"", "220 hi\r\n"}, {"EHLO*", c.ehloReply}});
        auto client = ScriptedClient(peer);
        Recorder recorder;
        recorder.Attach(*client);
        // Only the 250 cases connect; the "2x0" case keeps the whole line as its text but leaves
        // the code at 0.
        EXPECT_EQ(client->ConnectToHost(), c.code == 250) << c.what;
        EXPECT_EQ(client->GetResponseCode(), c.code) << c.what;
        EXPECT_EQ(client->GetResponseText(), QLatin1String(c.text)) << c.what;
        // EHLO is sent exactly once, naming localhost, however its reply is split.
        EXPECT_EQ(peer.Count("EHLO localhost"), 1) << c.what;
    }
}

// 8BITMIME counts only as a whole extension name, in any letter case and on any line of the EHLO
// reply. When it is offered, MAIL FROM carries BODY=8BITMIME and the text goes out as raw UTF-8.
// Otherwise the text is quoted-printable and every byte the peer receives is below 0x80.
TEST(SmtpClientTest, EightBitTextIsAnnouncedWhereOfferedAndMadeAsciiElsewhere)
{
    struct Case {
        const char* what;
        std::string ehloReply;
        bool offered;
    };
    const Case cases[] = {
        {"offered between other extensions", "250-scripted\r\n250-8BITMIME\r\n250 AUTH PLAIN\r\n", true},
        {"offered on the last line, in lower case", "250-scripted\r\n250-AUTH PLAIN\r\n250 8bitmime\r\n", true},
        {"not offered", "250-scripted\r\n250 AUTH PLAIN LOGIN\r\n", false},
        {"only look-alikes", "250-8BITMIME.example.org hi\r\n250-X-8BITMIME\r\n250 AUTH PLAIN\r\n", false},
    };
    // Non-ASCII UTF-8 bytes, used both as the body and as the raw sequence searched for on the
    // wire.
    const QByteArray typed = "Gr\xc3\xbc\xc3\x9f" "e";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = ScriptedSmtpPeer::HappyScript();
        // Only the reply of the EHLO step of the happy script changes.
        script[1].reply = c.ehloReply;
        ScriptedSmtpPeer peer(script);
        auto client = ScriptedClient(peer);
        SmallMail mail(QString::fromUtf8(typed));
        client->EstimateTotalBytes(&mail.message);
        ASSERT_TRUE(client->ConnectToHost());
        ASSERT_TRUE(client->Login());
        ASSERT_TRUE(client->SendMail(&mail.message));
        client->Quit();
        EXPECT_EQ(peer.Count("MAIL FROM: <bugs@example.org> BODY=8BITMIME"), c.offered ? 1 : 0);
        EXPECT_EQ(peer.Count("MAIL FROM: <bugs@example.org>"), c.offered ? 0 : 1);
        // The peer's lines are joined with LF so the whole conversation can be checked for ASCII
        // and searched for both encodings.
        std::string text;
        for (const std::string& line : peer.Lines())
            text += line + "\n";
        const bool ascii = std::all_of(text.begin(), text.end(), [](char byte) { return uchar(byte) < 0x80; });
        EXPECT_EQ(ascii, !c.offered);
        EXPECT_EQ(text.find(typed.toStdString()) != std::string::npos, c.offered);
        // The quoted-printable spelling of the same bytes, expected only when 8BITMIME was not
        // offered.
        EXPECT_EQ(text.find("Gr=C3=BC=C3=9Fe") != std::string::npos, !c.offered);
        // Exactly one part is marked quoted-printable in the fallback, and none when raw 8-bit
        // text is allowed.
        EXPECT_EQ(peer.Count("Content-Transfer-Encoding: quoted-printable"), c.offered ? 0 : 1);
    }
}

// A 421 greeting fails the connect with ServerError emitted twice. During sending, a 421 to MAIL
// FROM gives ServerError and a 5xx to RCPT TO or DATA gives ClientError. Each stops the exchange,
// so the following command is not written.
TEST(SmtpClientTest, A4xxOr5xxReplyFailsItsStep)
{
    {
        ScriptedSmtpPeer peer(std::vector<ScriptedSmtpPeer::Step>{{"", "421 too busy, closing\r\n"}});
        auto client = ScriptedClient(peer);
        Recorder recorder;
        recorder.Attach(*client);
        EXPECT_FALSE(client->ConnectToHost());
        EXPECT_EQ(client->GetResponseCode(), 421);
        EXPECT_EQ(recorder.errors, (std::vector<int>{SmtpClient::ServerError, SmtpClient::ServerError}));
    }
    struct Case {
        size_t step;         // of the happy script
        std::string reply;
        int error;
        std::string neverSent;
    };
    const Case cases[] = {
        {3, "421 4.3.2 shutting down\r\n", SmtpClient::ServerError, "RCPT TO*"},   // MAIL FROM
        {4, "550 no such user\r\n", SmtpClient::ClientError, "DATA"},              // RCPT TO
        {5, "554 no valid recipients\r\n", SmtpClient::ClientError, "."},          // DATA
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        auto script = ScriptedSmtpPeer::HappyScript();
        script[c.step].reply = c.reply;
        ScriptedSmtpPeer peer(script);
        auto client = ScriptedClient(peer);
        Recorder recorder;
        recorder.Attach(*client);
        SmallMail mail(QStringLiteral("x"));
        ASSERT_TRUE(client->ConnectToHost());
        ASSERT_TRUE(client->Login());
        EXPECT_FALSE(client->SendMail(&mail.message));
        // Exactly one error per failed step, with no errors following it.
        EXPECT_EQ(recorder.errors, std::vector<int>{c.error});
        // For a refused DATA the pattern is the lone "." that would end the text, so no mail text
        // went out.
        EXPECT_EQ(peer.Count(c.neverSent), 0);
    }
}

// With a 40 ms reply wait and an EHLO that is never answered, the client waits eleven times and
// emits ResponseTimeoutError each time. It then gives up with one ServerError and response code
// -1, after about 11 × 40 = 440 ms.
TEST(SmtpClientTest, ElevenFailedWaitsEndAReply)
{
    ScriptedSmtpPeer peer({{"", "220 hi\r\n"}, {"EHLO*", ""}});   // never answers EHLO
    auto client = ScriptedClient(peer);
    client->SetResponseTimeout(40);
    Recorder recorder;
    recorder.Attach(*client);
    EXPECT_FALSE(client->ConnectToHost());
    EXPECT_EQ(client->GetResponseCode(), -1);
    // Eleven timeouts, then a single ServerError, in that order.
    std::vector<int> expected(11, SmtpClient::ResponseTimeoutError);
    expected.push_back(SmtpClient::ServerError);
    EXPECT_EQ(recorder.errors, expected);
}

// After the final "." the client waits with the final-reply timeout instead of the response
// timeout. Stop() is refused once the text has been handed over, and limitStop fires once for that
// refusal.
TEST(SmtpClientTest, TheFinalDotIsWaitedForLongerAndCannotBeStopped)
{
    auto script = ScriptedSmtpPeer::HappyScript();
    script.back().reply = "";   // the server checks the mail forever
    ScriptedSmtpPeer peer(script);
    auto client = ScriptedClient(peer);
    // The two timeouts differ so elapsed time tells them apart: eleven 10 ms waits would end near
    // 110 ms, while eleven 200 ms waits need 2200 ms.
    client->SetResponseTimeout(10);
    client->SetFinalReplyTimeout(200);
    SmallMail mail(QStringLiteral("body"));
    int limitStops = 0;
    QObject::connect(client.get(), &SmtpClient::limitStop, [&] { ++limitStops; });
    ASSERT_TRUE(client->ConnectToHost());
    ASSERT_TRUE(client->Login());

    std::atomic<int> stopAnswer{-1};
    // Stop() is called from another thread once the peer has the final dot, so it lands in the
    // final wait. The atomic carries the answer back; -1 means the dot did not arrive within 10 s.
    std::thread stopper([&] {
        if (peer.WaitForLine(".", 10000))
            stopAnswer = client->Stop() ? 1 : 0;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(client->SendMail(&mail.message));
    const qint64 elapsed = timer.elapsed();
    stopper.join();
    EXPECT_EQ(stopAnswer.load(), 0);   // refused: the text was handed over
    EXPECT_EQ(limitStops, 1);
    EXPECT_EQ(client->GetResponseCode(), -1);
    EXPECT_GE(elapsed, 11 * 200);   // eleven waits of the final time-out, not the short one
}

// Stop() during the wait for the MAIL FROM reply is accepted and ends SendMail early. Afterwards
// SendMessage returns 0, and neither NOOP nor QUIT reaches the peer. A Stop() before ConnectToHost
// also keeps the client from connecting.
TEST(SmtpClientTest, AStopEndsTheExchangeAndNothingMoreIsWritten)
{
    auto script = ScriptedSmtpPeer::HappyScript();
    script[3].reply = "";   // MAIL FROM is never answered
    ScriptedSmtpPeer peer(script);
    auto client = ScriptedClient(peer);   // default 3 s waits: 33 s without the stop
    SmallMail mail(QStringLiteral("body"));
    ASSERT_TRUE(client->ConnectToHost());
    ASSERT_TRUE(client->Login());

    std::atomic<bool> accepted{false};
    std::thread stopper([&] {
        // The stop is triggered only after the peer has read MAIL FROM, so it falls in the reply
        // wait and not before the command is written.
        if (peer.WaitForLine("MAIL FROM*", 10000))
            accepted = client->Stop();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(client->SendMail(&mail.message));
    stopper.join();
    EXPECT_TRUE(accepted.load());
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(client->GetResponseCode(), -1);
    EXPECT_EQ(client->SendMessage(QStringLiteral("NOOP")), 0);
    client->Quit();
    // Gives any bytes the client might still write time to reach the peer before the counts are
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(peer.Count("NOOP"), 0);
    EXPECT_EQ(peer.Count("QUIT"), 0);

    // A stop before connecting: nothing connects.
    SmtpClient early(QStringLiteral("127.0.0.1"), peer.Port());
    Recorder recorder;
    recorder.Attach(early);
    EXPECT_TRUE(early.Stop());
    EXPECT_FALSE(early.ConnectToHost());
    // The early stop shows up as one ConnectionTimeoutError and nothing else.
    EXPECT_EQ(recorder.errors, std::vector<int>{SmtpClient::ConnectionTimeoutError});
}

// QUIT is written only when the server is waiting for a command: after a 550 to RCPT TO it is
// sent. After an unanswered MAIL FROM, or a DATA phase the peer stopped reading, it is not, so
// Quit does not wait out the send timeout a second time. Each case also checks the failure cause
// and that progress ends at the total.
TEST(SmtpClientTest, QuitGoesOnlyToAServerWaitingForACommand)
{
    using Step = ScriptedSmtpPeer::Step;
    struct Case {
        const char* what;
        std::function<std::vector<Step>()> script;
        bool quit;   // QUIT is said
        SmtpClient::FailureCause cause;
    };
    const Case cases[] = {
        {"recipient refused",
         [] {
             auto script = ScriptedSmtpPeer::HappyScript();
             script[4].reply = "550 5.1.1 no such user\r\n";
             return script;
         },
         true, SmtpClient::ServerRefused},
        {"no answer to MAIL FROM",
         [] {
             auto script = ScriptedSmtpPeer::HappyScript();
             script[3].reply = "";
             return script;
         },
         false, SmtpClient::NoAnswer},
        // The server takes DATA and then reads nothing more: the text fills
        // the socket and its writing waits out the send time-out, once.
        {"stops reading during DATA",
         [] {
             auto script = ScriptedSmtpPeer::HappyScript();
             // With the fourth field set, this step makes the peer stop reading after it answers
             // DATA, as the case's comment describes.
             script[5] = {"DATA", "354 go on\r\n", 0, true};
             return script;
         },
         false, SmtpClient::NoAnswer},
    };
    constexpr int kSendTimeoutMs = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSmtpPeer peer(c.script());
        auto client = ScriptedClient(peer);
        // Short reply waits keep the no-answer case quick, so the timing checks mostly measure the
        // 1.5 s send timeout.
        client->SetResponseTimeout(20);
        client->SetSendMessageTimeout(kSendTimeoutMs);
        SmallMail mail(QStringLiteral("body"));
        // 24 MiB of attachment is meant to fill the socket once the peer stops reading, so the
        // blocked write ends only through the send timeout.
        MimeAttachment archive(QByteArray(24 * 1024 * 1024, 'a'), QStringLiteral("BugReport.dmp"));
        mail.message.AddPart(&archive);
        client->EstimateTotalBytes(&mail.message);
        ASSERT_TRUE(client->ConnectToHost());
        ASSERT_TRUE(client->Login());
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(client->SendMail(&mail.message));
        const qint64 sendMs = timer.elapsed();
        timer.restart();
        client->Quit();
        const qint64 quitMs = timer.elapsed();
        EXPECT_EQ(client->GetFailureCause(), c.cause) << client->FailureDescription().toStdString();
        // At most one send timeout while sending: under 2 × 1500 = 3000 ms.
        EXPECT_LT(sendMs, 2 * kSendTimeoutMs);
        // Not a second wait of the send time-out for a QUIT nobody reads.
        EXPECT_LT(quitMs, kSendTimeoutMs);
        // A long wait where QUIT is expected, and a short 300 ms one to confirm it does not come.
        EXPECT_EQ(peer.WaitForLine("QUIT", c.quit ? 5000 : 300), c.quit);
        // Even a failed send ends with progress at the total, matching the -1 rule in the progress
        // test.
        EXPECT_EQ(client->GetHandledBytes(), client->GetTotalBytes());
    }
}

// Connecting to a port with no listener, or with the unknown connection type 9, fails with exactly
// one ConnectionTimeoutError. After the unknown type, SendMessage writes nothing and returns 0.
TEST(SmtpClientTest, RefusedConnectionAndUnknownConnectionType)
{
    int port = 0;
    {
        ScriptedSmtpPeer closed(std::vector<ScriptedSmtpPeer::Step>{});
        port = closed.Port();
    }
    SmtpClient refused(QStringLiteral("127.0.0.1"), port);
    Recorder recorder;
    recorder.Attach(refused);
    EXPECT_FALSE(refused.ConnectToHost());
    EXPECT_EQ(recorder.errors, std::vector<int>{SmtpClient::ConnectionTimeoutError});

    SmtpClient none(QStringLiteral("127.0.0.1"), port);
    none.SetConnectionType(9);
    Recorder noneRecorder;
    noneRecorder.Attach(none);
    EXPECT_FALSE(none.ConnectToHost());
    EXPECT_EQ(noneRecorder.errors, std::vector<int>{SmtpClient::ConnectionTimeoutError});
    EXPECT_EQ(none.SendMessage(QStringLiteral("NOOP")), 0);
}

// Checks the byte estimate for the SMTP commands plus the mail text, and how HandleBytes turns
// handled counts into progress reports.
TEST(SmtpClientTest, ProgressEstimateAndSteps)
{
    struct Case {
        SmtpClient::ConnectionType type;
        SmtpClient::AuthMethod method;
        qint64 commands;
    };
    // EHLO 14+102; MAIL 20+52; RCPT 18+52; DATA 4+52; 50 more: 364. AUTH
    // PLAIN "AAB1AHA=" adds 11+8+52; AUTH LOGIN 10+4+4+156; STARTTLS 8+14+104.
    const Case cases[] = {
        {SmtpClient::TcpConnection, SmtpClient::AuthPlain, 364 + 71},
        {SmtpClient::TlsConnection, SmtpClient::AuthLogin, 364 + 126 + 174},
    };
    // Worked from the comment above: TCP with AUTH PLAIN is 364 + 71 = 435 command bytes. STARTTLS
    // with AUTH LOGIN adds 126 and 174, giving 664.
    for (const Case& c : cases) {
        SmtpClient client(QStringLiteral("127.0.0.1"), 25, c.type);
        client.SetUser(QStringLiteral("u"));
        client.SetPassword(QStringLiteral("p"));
        client.SetAuthMethod(c.method);
        EmailAddress sender(QStringLiteral("b@x.org"));
        EmailAddress to(QStringLiteral("s@x.org"));
        MimeMessage message;
        message.SetSender(&sender);
        message.AddRecipient(&to);
        client.EstimateTotalBytes(&message);
        // The text share of the estimate is the UTF-8 size of the whole generated message, which
        // here has no subject and no parts.
        const qint64 text = message.GetText().toUtf8().size();
        const qint64 total = c.commands + text;
        EXPECT_EQ(client.GetTotalBytes(), total);
        // Command bytes are stretched by scale so that all of them together report as nine tenths
        // of the total: for the first case, 435 × scale = 0.9 × total.
        const double scale = 0.9 * double(total) / double(c.commands);

        Recorder recorder;
        recorder.Attach(client);
        // Zero, and negative counts other than -1, produce no report.
        client.HandleBytes(0);
        client.HandleBytes(-5);
        EXPECT_TRUE(recorder.progress.empty());
        client.HandleBytes(10);   // a command: scaled toward nine tenths
        client.HandleBytes(300);  // the text: as it stands
        client.HandleBytes(-1);   // a write failure: all done
        ASSERT_EQ(recorder.progress.size(), 3u);
        // 10 command bytes report as 10 × scale, truncated to an integer. The 300 text bytes then
        // bring the report to the raw running count of 310.
        EXPECT_EQ(recorder.progress[0], std::make_pair(qint64(10 * scale), total));
        EXPECT_EQ(recorder.progress[1], std::make_pair(qint64(310), total));
        // -1 forces the report straight to the full total.
        EXPECT_EQ(recorder.progress[2], std::make_pair(total, total));
    }
}

// Once the final dot is sent, Stop() is refused but Abort() still ends the final wait. SendMail
// returns within a second of the Abort, the cause is Cancelled, the peer sees the connection
// close, and no QUIT follows.
TEST(SmtpClientTest, AbortEndsTheFinalWaitThatStopCannot)
{
    auto script = ScriptedSmtpPeer::HappyScript();
    script.back().reply = "";   // the server checks the mail forever
    ScriptedSmtpPeer peer(script);
    auto client = ScriptedClient(peer);   // the real 30 s final wait, eleven times
    SmallMail mail(QStringLiteral("body"));
    ASSERT_TRUE(client->ConnectToHost());
    ASSERT_TRUE(client->Login());

    std::atomic<int> stopAnswer{-1};
    QElapsedTimer timer;
    // Stop is tried first to show it is refused here. The timer starts just before Abort, so
    // elapsed covers only the time from Abort until SendMail returns.
    std::thread canceller([&] {
        if (!peer.WaitForLine(".", 10000))
            return;
        stopAnswer = client->Stop() ? 1 : 0;
        timer.start();
        client->Abort();
    });
    EXPECT_FALSE(client->SendMail(&mail.message));
    const qint64 elapsed = timer.elapsed();
    canceller.join();
    EXPECT_EQ(stopAnswer.load(), 0);
    EXPECT_LT(elapsed, 1000);
    EXPECT_EQ(client->GetResponseCode(), -1);
    EXPECT_EQ(client->GetFailureCause(), SmtpClient::Cancelled);
    EXPECT_TRUE(peer.WaitForClose(5000)) << "the connection stays open";
    client->Quit();
    EXPECT_EQ(peer.Count("QUIT"), 0);
}

// With a 700 ms connection timeout and a listener that does not accept, ConnectToHost waits at
// least the full 700 ms but under 5 s, and fails with NoAnswer.
TEST(SmtpClientTest, AServerSlowToAcceptIsWaitedForTheWholeConnectionTimeOut)
{
    // The connection is not given up after the first slice of the wait: a
    // server across the world takes longer than that to accept.
    SilentListener unreachable;
    SmtpClient client(QStringLiteral("127.0.0.1"), unreachable.Port());
    client.SetConnectionTimeout(700);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(client.ConnectToHost());
    EXPECT_GE(timer.elapsed(), 700);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(client.GetFailureCause(), SmtpClient::NoAnswer);
}

// A greeting that keeps arriving without ending its line, or one longer than kMaxReplyLine at
// once, fails the connect with code -1 and NoAnswer instead of being read without end.
TEST(SmtpClientTest, AReplyThatNeverEndsIsBounded)
{
    struct Case {
        const char* what;
        ScriptedSmtpPeer::Step greeting;
        qint64 atLeastMs;
    };
    // With 100 ms waits a silent server is given up after 1.1 s; one that
    // keeps sending without ending its line gets no longer.
    const Case cases[] = {
        {"a byte every 20 ms", {"", "220" + std::string(5000, '-'), 20}, 1100},
        {"an endless line at once", {"", std::string(SmtpClient::kMaxReplyLine + 10, 'x')}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSmtpPeer peer({c.greeting});
        auto client = ScriptedClient(peer);
        client->SetResponseTimeout(100);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(client->ConnectToHost());
        const qint64 elapsed = timer.elapsed();
        EXPECT_GE(elapsed, c.atLeastMs);
        EXPECT_LT(elapsed, 5000);
        EXPECT_EQ(client->GetResponseCode(), -1);
        EXPECT_EQ(client->GetFailureCause(), SmtpClient::NoAnswer);
    }
}

// Each kind of failure sets its own FailureCause and a FailureDescription with a fixed prefix;
// every client starts at NoFailure before its case runs.
TEST(SmtpClientTest, EachFailureIsNamedWithItsCause)
{
    AiosmtpdServer plain(AiosmtpdServer::Plain);
    AiosmtpdServer tls(AiosmtpdServer::Tls);
    ASSERT_NE(plain.Port(), 0);
    ASSERT_NE(tls.Port(), 0);
    auto rcptRefused = ScriptedSmtpPeer::HappyScript();
    rcptRefused[4].reply = "550 5.1.1 no such user\r\n";
    ScriptedSmtpPeer refusing(rcptRefused);
    ScriptedSmtpPeer silent(std::vector<ScriptedSmtpPeer::Step>{{"", ""}});
    SilentListener unreachable;
    int refusedPort = 0;
    // BindLoopback fills in the port of the socket it returns. Closing that socket at once leaves
    // a port nothing listens on, so connects to it are refused.
    close(BindLoopback(&refusedPort, 0));   // bound, never listening: refused

    // Clients get a 300 ms connection timeout and 20 ms reply waits so the no-answer cases end
    // quickly. All are created when the table is built, before any case runs.
    auto at = [](int port, SmtpClient::ConnectionType type = SmtpClient::TcpConnection) {
        auto client = std::make_shared<SmtpClient>(QStringLiteral("127.0.0.1"), port, type);
        client->SetConnectionTimeout(300);
        client->SetResponseTimeout(20);
        return client;
    };
    // Connects, then logs in with AUTH PLAIN as kUser with the given password; it returns false at
    // the first step that fails.
    auto login = [](SmtpClient& client, const char* password) {
        return client.ConnectToHost() && client.Login(QString::fromLatin1(AiosmtpdServer::kUser),
                                                      QString::fromLatin1(password), SmtpClient::AuthPlain);
    };
    const struct {
        const char* what;
        std::shared_ptr<SmtpClient> client;
        std::function<bool(SmtpClient&)> run;   // false when the exchange failed
        SmtpClient::FailureCause cause;
        QString description;   // the start of FailureDescription()
    } cases[] = {
        {"refused connection", at(refusedPort), [](SmtpClient& c) { return c.ConnectToHost(); },
         SmtpClient::ConnectionRefused, QStringLiteral("connection refused: ")},
        {"nobody accepts", at(unreachable.Port()), [](SmtpClient& c) { return c.ConnectToHost(); },
         SmtpClient::NoAnswer, QStringLiteral("no answer from the mail server")},
        {"no greeting", at(silent.Port()), [](SmtpClient& c) { return c.ConnectToHost(); }, SmtpClient::NoAnswer,
         QStringLiteral("no answer from the mail server")},
        {"untrusted certificate", at(tls.Port(), SmtpClient::SslConnection),
         [](SmtpClient& c) { return c.ConnectToHost(); }, SmtpClient::TlsFailure, QStringLiteral("TLS failure: ")},
        {"wrong password", at(plain.Port()), [&](SmtpClient& c) { return login(c, "wrong"); },
         SmtpClient::LoginRefused, QStringLiteral("login refused: 535")},
        {"recipient refused", at(refusing.Port()),
         [](SmtpClient& c) {
             // The mail lives inside the lambda, so it stays alive through SendMail.
             SmallMail mail(QStringLiteral("x"));
             return c.ConnectToHost() && c.Login() && c.SendMail(&mail.message);
         },
         SmtpClient::ServerRefused, QStringLiteral("the mail server refused: 550 5.1.1 no such user")},
        {"cancelled", at(plain.Port()),
         [](SmtpClient& c) {
             // Abort before ConnectToHost is enough to make the connect fail with the Cancelled
             // cause.
             c.Abort();
             return c.ConnectToHost();
         },
         SmtpClient::Cancelled, QStringLiteral("stopped by the user")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.client->GetFailureCause(), SmtpClient::NoFailure);
        EXPECT_FALSE(c.run(*c.client));
        EXPECT_EQ(c.client->GetFailureCause(), c.cause);
        EXPECT_TRUE(c.client->FailureDescription().startsWith(c.description))
            << c.client->FailureDescription().toStdString();
    }
}

// A file attachment a bit over three send pieces long goes over TLS to aiosmtpd. The test checks
// that it is not read whole, that progress moves only forward while it goes out, and that the
// server gets the same bytes.
TEST(SmtpClientTest, ALargeAttachmentGoesOutPieceByPieceAndArrivesWhole)
{
    AiosmtpdServer server(AiosmtpdServer::Tls, true);
    ASSERT_NE(server.Port(), 0);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/BugReport.dmp");
    // More than three send pieces, so the attachment cannot go out in a single piece.
    QByteArray bytes(3 * SmtpClient::kSendPiece + 12345, '\0');
    // A varied, repeatable pattern, so a misplaced or dropped piece changes the SHA-256.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    SmallMail mail(QStringLiteral("see the archive"));
    // The attachment is given a file rather than bytes, so its content can be read as it is sent.
    MimeAttachment attachment(new QFile(path));
    mail.message.AddPart(&attachment);

    SmtpClient client(QStringLiteral("127.0.0.1"), server.Port(), SmtpClient::SslConnection);
    client.AddCaCertificates(QSslCertificate::fromPath(AiosmtpdServer::CertificateFile()));
    client.SetUser(QString::fromLatin1(AiosmtpdServer::kUser));
    client.SetPassword(QString::fromLatin1(AiosmtpdServer::kPassword));
    Recorder recorder;
    recorder.Attach(client);
    client.EstimateTotalBytes(&mail.message);
    ASSERT_TRUE(client.ConnectToHost());
    ASSERT_TRUE(client.Login());
    ASSERT_TRUE(client.SendMail(&mail.message));
    client.Quit();
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_FALSE(attachment.IsPrepared());   // never read whole

    // The bar moves while the attachment goes out, never back, never past the end.
    int textSteps = 0;
    for (size_t i = 0; i < recorder.progress.size(); ++i) {
        EXPECT_LE(recorder.progress[i].first, recorder.progress[i].second);
        if (i > 0) {
            EXPECT_GE(recorder.progress[i].first, recorder.progress[i - 1].first);
        }
        // Counts reports above one tenth of the total; at least three show the bar advancing in
        // several steps rather than in one jump.
        textSteps += recorder.progress[i].first > client.GetTotalBytes() / 10 ? 1 : 0;
    }
    EXPECT_GE(textSteps, 3);

    const QJsonObject stored = server.WaitForMail(1);
    ASSERT_FALSE(stored.isEmpty());
    // The server reports the attachment's size and SHA-256, which must match the written file byte
    // for byte.
    EXPECT_EQ(stored["attachment_size"].toInt(), bytes.size());
    EXPECT_EQ(stored["attachment_sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

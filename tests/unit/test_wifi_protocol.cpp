/*
 * Checks the text formats used around a Wi-Fi upload: the file name header in both directions, the
 * JSON replies, the handshake records, the token comparison and the clean-up of a network name. A
 * function ending in _data fills a table, and Qt Test then runs the function of the same name once
 * for each row, which fetches its columns by name. The tests keep no state between them, so a row
 * or a test can be added or run alone. Replies and records are compared as bytes, which makes key
 * order, spacing and encoding part of what is checked.
 */
#include "platform/errors.h"
#include "transfer/handshake_record.h"
#include "transfer/upload_protocol.h"
#include "services/wifi/wifi_info.h"
#include "core/compact_json.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace corvane;

// Qt Test stores table cells as meta-types, so addColumn and QFETCH need the optional text
// registered before the class uses it as a column type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A typed empty optional for the tables. The stream operator of a row takes the cell type from its
// argument, and a bare std::nullopt would have a type other than the one the column declares.
std::optional<QString> none()
{
    return std::nullopt;
}

} // namespace

// Qt Test finds its tests through the private slots, so a new test has to be declared in that
// section. Slots ending in _data are not run as tests themselves.
class TestWifiProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("non-ASCII, spaces, plus") << QStringLiteral("사진 모음 + 여행 (1).jpg");
        QTest::newRow("needs both URL-safe letters") << QStringLiteral("?\?>>~~.bin"); // encodes to "-" and "_"
        // One byte fills 8 of the 24 bits in a Base64 group, so "a" becomes "YQ==" and the length
        // is still a multiple of four.
        QTest::newRow("one byte, two padding") << QStringLiteral("a");
        QTest::newRow("emoji") << QStringLiteral("😀.png");
    }
    void nameRoundTrip()
    {
        QFETCH(QString, name);
        const QString encoded = encodeFileNameHeader(name);
        // The padding has to stay on: the decoder refuses a value without it, as the "padding
        // missing" row shows.
        QCOMPARE(encoded.size() % 4, 0);
        QVERIFY(!encoded.contains(u'+') && !encoded.contains(u'/'));
        // The decoder answers with an optional, so a name that fails to decode shows up here as an
        // empty value and not as a wrong text.
        QCOMPARE(decodeFileNameHeader(encoded), std::optional<QString>(name));
    }

    void encoderIsUrlSafeAndPadded()
    {
        // The bytes 3F 3F 3E split into the six-bit values 15, 51, 60 and 62. The first three give
        // "Pz8", and 62 is the value written "+" in the standard alphabet and "-" in the URL-safe
        // one.
        QCOMPARE(encodeFileNameHeader(QStringLiteral("?\?>")), QStringLiteral("Pz8-"));
        // With 3F as the last byte the final six bits are 63, the other value on which the
        // alphabets differ: "/" in the standard one, "_" here.
        QCOMPARE(encodeFileNameHeader(QStringLiteral("???")), QStringLiteral("Pz8_"));
        QCOMPARE(encodeFileNameHeader(QStringLiteral("ab")), QStringLiteral("YWI="));
    }

    // The decoder takes either alphabet but is strict about everything else: padding, foreign
    // characters and the UTF-8 inside. Each refusal is an empty optional, never a partly decoded
    // name.
    void decoder_data()
    {
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("absent") << none() << none();
        // An empty header counts as no name at all, just like an absent one, and not as a name
        // without characters.
        QTest::newRow("empty") << std::optional<QString>(QString()) << none();
        QTest::newRow("standard alphabet") << std::optional<QString>(QStringLiteral("Pz8+")) << std::optional<QString>(QStringLiteral("?\?>"));
        QTest::newRow("URL-safe alphabet") << std::optional<QString>(QStringLiteral("Pz8-")) << std::optional<QString>(QStringLiteral("?\?>"));
        QTest::newRow("alphabets mixed") << std::optional<QString>(QStringLiteral("Pz8_Pz8+")) << std::optional<QString>(QStringLiteral("????\?>"));
        QTest::newRow("padding filled") << std::optional<QString>(QStringLiteral("YWI=")) << std::optional<QString>(QStringLiteral("ab"));
        QTest::newRow("padding missing") << std::optional<QString>(QStringLiteral("YWI")) << none();
        // Each half would decode alone, "YQ==" to "a" and "YWI=" to "ab", but padding may stand
        // only at the end, so the two are not joined.
        QTest::newRow("padding inside") << std::optional<QString>(QStringLiteral("YQ==YWI=")) << none();
        // A single symbol carries six bits, too few for one byte, so three padding characters can
        // never be right even though the length is four.
        QTest::newRow("three padding") << std::optional<QString>(QStringLiteral("Y===")) << none();
        QTest::newRow("only padding") << std::optional<QString>(QStringLiteral("====")) << none();
        QTest::newRow("space") << std::optional<QString>(QStringLiteral("YW I=")) << none();
        // "YWJj" alone would be "abc". White space is not trimmed or skipped, so the newline
        // spoils the whole value.
        QTest::newRow("trailing newline") << std::optional<QString>(QStringLiteral("YWJj\n")) << none();
        QTest::newRow("outside both alphabets") << std::optional<QString>(QStringLiteral("YW*j")) << none();
        QTest::newRow("non-Latin letter") << std::optional<QString>(QStringLiteral("YWJ가")) << none();
        // From here on the Base64 is well formed and the decoded bytes are what fails: this value
        // is the single byte FF, which never occurs in UTF-8.
        QTest::newRow("invalid UTF-8 (lone 0xFF)") << std::optional<QString>(QStringLiteral("/w==")) << none();
        // Decodes to C0 AF, a two-byte spelling of "/" (2F), which UTF-8 allows only in its
        // one-byte form.
        QTest::newRow("overlong UTF-8") << std::optional<QString>(QStringLiteral("wK8=")) << none();
        // Decodes to ED A0 80, which would be U+D800, half of a UTF-16 pair and not a character.
        QTest::newRow("encoded surrogate") << std::optional<QString>(QStringLiteral("7aCA")) << none();
        // Decodes to ED 9F, the first two bytes of a three-byte character whose last byte is
        // absent.
        QTest::newRow("truncated sequence") << std::optional<QString>(QStringLiteral("7Z8=")) << none();
    }
    void decoder()
    {
        QFETCH(std::optional<QString>, value);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(decodeFileNameHeader(value), expected);
    }

    // Decoding is all or nothing. A good value has "+" turned into a space and its escapes read as
    // UTF-8 bytes; one bad escape anywhere returns the value exactly as it came.
    void safeUriDecode_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plus and escaped plus") << QStringLiteral("a+b%2Bc.txt") << QStringLiteral("a b+c.txt");
        QTest::newRow("UTF-8 escapes") << QStringLiteral("%ED%95%9C+%EA%B8%80.txt") << QStringLiteral("한 글.txt");
        QTest::newRow("lower-case hex") << QStringLiteral("%e2%82%ac") << QStringLiteral("€");
        QTest::newRow("percent without digits") << QStringLiteral("100%.txt") << QStringLiteral("100%.txt");
        // The result is not "x %zz": the plus must not be converted before the escapes are known
        // to be good.
        QTest::newRow("bad escape keeps the plus") << QStringLiteral("x+%zz") << QStringLiteral("x+%zz");
        QTest::newRow("cut escape at the end") << QStringLiteral("a+b%4") << QStringLiteral("a+b%4");
        // The hex digits are valid here, but the byte FF is not UTF-8, and that too leaves the
        // whole value untouched, plus included.
        QTest::newRow("escapes not UTF-8") << QStringLiteral("a+%FF.txt") << QStringLiteral("a+%FF.txt");
        QTest::newRow("plain") << QStringLiteral("report.pdf") << QStringLiteral("report.pdf");
    }
    void safeUriDecode()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The namespace has to be spelled out: inside the class the plain name finds this slot,
        // which takes no arguments, and hides the function under test.
        QCOMPARE(corvane::safeUriDecode(value), expected);
    }

    // Pins the order in which a name is chosen: the encoded header if it decodes, then the plain
    // one after URI decoding, then the fixed "received.bin".
    void requestedName_data()
    {
        QTest::addColumn<std::optional<QString>>("encoded");
        QTest::addColumn<std::optional<QString>>("plain");
        QTest::addColumn<QString>("expected");
        QTest::newRow("encoded wins") << std::optional<QString>(encodeFileNameHeader(QStringLiteral("가 나.txt")))
                                      << std::optional<QString>(QStringLiteral("other.txt")) << QStringLiteral("가 나.txt");
        // Four characters pass a length check, but "%" belongs to neither alphabet, so the plain
        // name takes over, with its plus and escape decoded.
        QTest::newRow("bad encoded, plain used") << std::optional<QString>(QStringLiteral("%%%%"))
                                                 << std::optional<QString>(QStringLiteral("a+b%2Bc.txt")) << QStringLiteral("a b+c.txt");
        QTest::newRow("plain alone, broken") << none() << std::optional<QString>(QStringLiteral("100%.txt")) << QStringLiteral("100%.txt");
        QTest::newRow("neither") << none() << none() << QStringLiteral("received.bin");
        // Three characters are no whole Base64 group. A bad encoded name with no plain one beside
        // it ends at the default and is not used as raw text.
        QTest::newRow("bad encoded alone") << std::optional<QString>(QStringLiteral("abc")) << none() << QStringLiteral("received.bin");
    }
    void requestedName()
    {
        QFETCH(std::optional<QString>, encoded);
        QFETCH(std::optional<QString>, plain);
        QFETCH(QString, expected);
        QCOMPARE(requestedFileName(encoded, plain), expected);
    }

    void repliesAreCompactOrderedUtf8()
    {
        QCOMPARE(uploadSuccessBody(QStringLiteral("1765875900000-보고서 \"최종\".pdf")),
                 QByteArray("{\"ok\":true,\"name\":\"1765875900000-보고서 \\\"최종\\\".pdf\"}"));
        QCOMPARE(uploadFailureBody(QStringLiteral("파일 저장"), QStringLiteral(".."), QStringLiteral("PlatformError(file-system / x)")),
                 QByteArray("{\"ok\":false,\"detail\":\"고속 수신 실패(파일 저장, 파일명: ..): PlatformError(file-system / x)\","
                            "\"stage\":\"파일 저장\",\"file_name\":\"..\"}"));
    }

    // The log's cause: words for what an upload meets, the code kept; any
    // other error exactly as the failure reply describes it.
    void uploadFailureCauses()
    {
        // Passing the error as std::exception hides its type from the call, so the wording must
        // come from the object's dynamic type, as it would in a handler that catches the base
        // class.
        const auto cause = [](const std::exception &error) { return uploadFailureCause(error); };
        // The system's own message is replaced by the Korean words for this code; only the code in
        // brackets is kept from the error.
        QCOMPARE(cause(PlatformError(QStringLiteral("connection-closed"), QStringLiteral("Connection reset by peer"))),
                 QStringLiteral("휴대폰이 연결을 끊었습니다 (connection-closed)"));
        QCOMPARE(cause(PlatformError(QStringLiteral("http-body-stalled"), QStringLiteral("No body byte for 60 s"))),
                 QStringLiteral("휴대폰에서 데이터가 더 오지 않습니다 (http-body-stalled)"));
        // The path handed to the error does not appear in the expected cause, only the reason
        // does.
        QCOMPARE(cause(FileSystemError(QStringLiteral("No space left on device"), QStringLiteral("/home/u/Documents/Corvane/a.bin"))),
                 QStringLiteral("파일을 저장하지 못했습니다: No space left on device (file-system)"));
        // A code without words of its own keeps both its parts, the code and the message.
        QCOMPARE(cause(PlatformError(QStringLiteral("7"), QStringLiteral("busy"))), QStringLiteral("PlatformError(7 / busy)"));
        QCOMPARE(cause(StateError(QStringLiteral("odd"))), QStringLiteral("Bad state: odd"));
    }

    // A fast record needs three things at once: fast mode, an address and a token. If one is
    // absent the record falls back to standard mode, so the reader never sees a half-filled offer.
    void handshakeRecord()
    {
        const QUrl uri(QStringLiteral("http://10.77.0.1:40123/upload"));
        const QString token = QStringLiteral("0123456789012345");
        QCOMPARE(compactJson(wifiHandshakeRecord(TransferMode::Standard, uri, token)), QByteArray("{\"mode\":\"standard\"}"));
        QCOMPARE(compactJson(wifiHandshakeRecord(TransferMode::Fast, std::nullopt, token)), QByteArray("{\"mode\":\"standard\"}"));
        QCOMPARE(compactJson(wifiHandshakeRecord(TransferMode::Fast, uri, std::nullopt)), QByteArray("{\"mode\":\"standard\"}"));
        const QByteArray fast = compactJson(wifiHandshakeRecord(TransferMode::Fast, uri, token));
        // The host, port and path repeat the parts of the url, and the two last keys tell the
        // sender which headers carry the token and the encoded file name.
        QCOMPARE(fast, QByteArray("{\"protocol\":\"corvane-wifi-http\",\"role\":\"pc-receiver\",\"mode\":\"fast\",\"method\":\"POST\","
                                  "\"url\":\"http://10.77.0.1:40123/upload\",\"host\":\"10.77.0.1\",\"port\":40123,\"path\":\"/upload\","
                                  "\"token\":\"0123456789012345\",\"tokenHeader\":\"x-corvane-token\",\"filenameHeader\":\"x-corvane-filename-b64\"}"));
    }

    void phoneRecordTargets_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("uri"); // the request URI, as logged: port 0 stands for the default
        QTest::addColumn<std::optional<QString>>("token");
        // Ends in a comma, so each row has to add at least one key of its own and the closing
        // brace.
        const QByteArray fast = R"("protocol":"corvane-wifi-http","mode":"fast",)";
        QTest::newRow("host and port, no path") << "{" + fast + R"("host":"192.168.0.7","port":8080,"token":"t"})"
                                                << "http://192.168.0.7:8080/upload" << std::optional<QString>(QStringLiteral("t"));
        // Blanks around the host and before a port given as text are dropped, and a record without
        // a token still yields a target.
        QTest::newRow("port as text, path given") << "{" + fast + R"("host":" 192.168.0.7 ","port":" 8080","path":"/in"})"
                                                  << "http://192.168.0.7:8080/in" << none();
        QTest::newRow("port 80 reads as none") << "{" + fast + R"("host":"h.local","port":80})" << "http://h.local:0/upload" << none();
        // An empty host and port 0 count as not given, so the url is used. Its query and fragment
        // are gone from the logged form, and a null token equals none.
        QTest::newRow("url with query and fragment")
            << "{" + fast + R"("host":"","port":0,"url":"http://10.0.0.5:8080/upload?x=1#top","token":null})"
            << "http://10.0.0.5:8080/upload" << none();
        QTest::newRow("url without port") << "{" + fast + R"("url":"http://10.0.0.5/drop"})" << "http://10.0.0.5:0/drop" << none();
        QTest::newRow("url keeps its scheme") << "{" + fast + R"("url":"https://phone.local"})" << "https://phone.local:0/upload" << none();
        QTest::newRow("port 65535") << "{" + fast + R"("host":"10.0.0.5","port":65535})" << "http://10.0.0.5:65535/upload" << none();
        // A usable host and port win over the url, and a path from the unused url is not borrowed:
        // the result ends in the default "/upload".
        QTest::newRow("port 1, and a url that is not used")
            << "{" + fast + R"("host":"10.0.0.5","port":"1","url":"http://10.0.0.6:2/x"})" << "http://10.0.0.5:1/upload" << none();
        QTest::newRow("port 0: the url stands in")
            << "{" + fast + R"("host":"10.0.0.5","port":0,"url":"http://10.0.0.6:2/x"})" << "http://10.0.0.6:2/x" << none();
        QTest::newRow("a negative port: the url stands in")
            << "{" + fast + R"("host":"10.0.0.5","port":-8080,"url":"http://10.0.0.6:2/x"})" << "http://10.0.0.6:2/x" << none();
        QTest::newRow("a numeric token") << "{" + fast + R"("host":"10.0.0.5","port":9,"token":1234})" << "http://10.0.0.5:9/upload"
                                         << std::optional<QString>(QStringLiteral("1234"));
        // The reader accepts the record the PC itself offers, which the command-line phone relies
        // on when it sends in fast mode.
        QTest::newRow("the PC's own record, the other keys ignored")
            << QByteArray(R"({"protocol":"corvane-wifi-http","role":"pc-receiver","mode":"fast","method":"POST",)"
                          R"("url":"http://10.77.0.1:40123/upload","host":"10.77.0.1","port":40123,"path":"/upload",)"
                          R"("token":"0123456789012345","tokenHeader":"other","filenameHeader":"other"})")
            << "http://10.77.0.1:40123/upload" << std::optional<QString>(QStringLiteral("0123456789012345"));
    }
    void phoneRecordTargets()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, uri);
        QFETCH(std::optional<QString>, token);
        const auto reading = readPhoneRecord(record);
        // Has to come before std::get, which throws when the variant holds a refusal; a failed
        // QVERIFY leaves the test first.
        QVERIFY(std::holds_alternative<WifiHttpTarget>(reading));
        const WifiHttpTarget target = std::get<WifiHttpTarget>(reading);
        QCOMPARE(uploadUriWithoutQuery(target.uploadUri).toString(), uri);
        QCOMPARE(target.token, token);
        // Port 0 connects to the scheme's own port.
        QCOMPARE(uriPort(connectableUri(uploadUriWithoutQuery(target.uploadUri))),
                 uri.startsWith(QLatin1String("https")) && uri.contains(QLatin1String(":0/")) ? 443
                 : uri.contains(QLatin1String(":0/"))                                         ? 80
                                                                                              : QUrl(uri).port());
    }

    // There are two ways to fail. A record that is readable but offers no usable target gives a
    // refusal value, while one that cannot be read, or names an impossible host or port, raises an
    // error.
    void phoneRecordRefusals_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("refusal"); // -1: the record cannot be read at all
        QTest::addColumn<QString>("cause"); // then, what the error says
        QTest::newRow("empty") << QByteArray() << int(PhoneRecordRefusal::Empty) << QString();
        QTest::newRow("an array") << QByteArray("[1]") << int(PhoneRecordRefusal::NotAnObject) << QString();
        QTest::newRow("standard mode") << QByteArray(R"({"mode":"standard"})") << int(PhoneRecordRefusal::NotFast) << QString();
        // Mode, host and port are all usable here, so the protocol name alone decides.
        QTest::newRow("another protocol") << QByteArray(R"({"protocol":"x","mode":"fast","host":"h","port":1})")
                                          << int(PhoneRecordRefusal::NotFast) << QString();
        QTest::newRow("no port") << QByteArray(R"({"protocol":"corvane-wifi-http","mode":"fast","host":"h"})")
                                 << int(PhoneRecordRefusal::NoAddress) << QString();
        QTest::newRow("port not a whole number")
            << QByteArray(R"({"protocol":"corvane-wifi-http","mode":"fast","host":"h","port":80.5})") << int(PhoneRecordRefusal::NoAddress) << QString();
        // A relative URL parses well but names no host to connect to.
        QTest::newRow("url without host") << QByteArray(R"({"protocol":"corvane-wifi-http","mode":"fast","url":"/upload"})")
                                          << int(PhoneRecordRefusal::NoAddress) << QString();
        QTest::newRow("not UTF-8") << QByteArray("{\"mode\":\"\xff\"}") << -1 << "not UTF-8";
        QTest::newRow("not JSON") << QByteArray("mode=fast") << -1 << "not JSON";
        QTest::newRow("a host that forms no URI")
            << QByteArray(R"({"protocol":"corvane-wifi-http","mode":"fast","host":"a b","port":1})") << -1 << "not a host name: a b";
        // A port QUrl cannot hold must not turn into the scheme's own. (The
        // records with a URL are plain strings: moc misreads "//" in a raw one.)
        QTest::newRow("port 65536") << QByteArray(R"({"protocol":"corvane-wifi-http","mode":"fast","host":"h","port":65536})")
                                    << -1 << "not a TCP port (1-65535): 65536";
        // A port that is too large is an error even with a good url beside it, unlike port 0 or a
        // negative one, for which the url stands in.
        QTest::newRow("port 65536 as text, with a url")
            << QByteArray("{\"protocol\":\"corvane-wifi-http\",\"mode\":\"fast\",\"host\":\"h\",\"port\":\"65536\",\"url\":\"http://h:1/\"}")
            << -1 << "not a TCP port (1-65535): 65536";
        // 131072 is twice 65536, so cut to 16 bits it would become 0 and pass for a port that was
        // not given. The range check must see the full number.
        QTest::newRow("port 131072") << QByteArray(R"({"protocol":"corvane-wifi-http","mode":"fast","host":"h","port":131072})")
                                     << -1 << "not a TCP port (1-65535): 131072";
        QTest::newRow("port 0, no url") << QByteArray(R"({"protocol":"corvane-wifi-http","mode":"fast","host":"h","port":0})")
                                        << int(PhoneRecordRefusal::NoAddress) << QString();
        QTest::newRow("a negative port, no url")
            << QByteArray(R"({"protocol":"corvane-wifi-http","mode":"fast","host":"h","port":-1})") << int(PhoneRecordRefusal::NoAddress) << QString();
        QTest::newRow("a url with port 65536")
            << QByteArray("{\"protocol\":\"corvane-wifi-http\",\"mode\":\"fast\",\"url\":\"http://h:65536/upload\"}")
            << int(PhoneRecordRefusal::NoAddress) << QString();
        // Port 0 written in a url is refused, whereas a url with no port at all is accepted and
        // gets its scheme's default.
        QTest::newRow("a url with port 0")
            << QByteArray("{\"protocol\":\"corvane-wifi-http\",\"mode\":\"fast\",\"url\":\"http://h:0/upload\"}") << int(PhoneRecordRefusal::NoAddress) << QString();
    }
    void phoneRecordRefusals()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, refusal);
        QFETCH(QString, cause);
        if (refusal < 0) {
            try {
                readPhoneRecord(record);
                // Reached only when no error was raised; it records the failure and leaves the
                // test.
                QFAIL("the record was read");
            } catch (const StateError &error) {
                // Only part of the message is compared, so the words around the cause may change;
                // the full text is shown if the check fails.
                QVERIFY2(error.text().contains(cause), qPrintable(error.text()));
            }
            return;
        }
        const auto reading = readPhoneRecord(record);
        QVERIFY(std::holds_alternative<PhoneRecordRefusal>(reading));
        QCOMPARE(int(std::get<PhoneRecordRefusal>(reading)), refusal);
    }

    void constantTimeEquality()
    {
        QVERIFY(constantTimeEquals("1234567890123456", "1234567890123456"));
        QVERIFY(!constantTimeEquals("1234567890123456", "1234567890123457"));
        // The shorter text is a prefix of the longer one, so the length must count and not just
        // the bytes both have.
        QVERIFY(!constantTimeEquals("1234567890123456", "123456789012345"));
        QVERIFY(!constantTimeEquals("abc", "ABC"));
    }

    void wifiNameCleaning_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("nothing") << none() << none();
        QTest::newRow("empty") << std::optional<QString>(QString()) << none();
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral(" \t ")) << none();
        // This is the text Android gives in place of a network name it does not reveal; it is
        // recognised after trimming.
        QTest::newRow("unknown ssid") << std::optional<QString>(QStringLiteral(" <unknown ssid> ")) << none();
        QTest::newRow("trimmed") << std::optional<QString>(QStringLiteral("  Home Net ")) << std::optional<QString>(QStringLiteral("Home Net"));
        // All quotes at both ends go, however many there are, while one inside the name stays. The
        // closing quote after 5G is lost with the outer ones.
        QTest::newRow("outer quotes") << std::optional<QString>(QStringLiteral("\"\"Cafe \"5G\"\"")) << std::optional<QString>(QStringLiteral("Cafe \"5G"));
        // Quotes alone leave an empty text that is still present, unlike a blank answer, which
        // becomes no name.
        QTest::newRow("only quotes") << std::optional<QString>(QStringLiteral("\"\"\"")) << std::optional<QString>(QString());
    }
    void wifiNameCleaning()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(cleanWifiName(answer), expected);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWifiProtocol)
#include "test_wifi_protocol.moc"

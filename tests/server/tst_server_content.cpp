// The content check: all 1500 curriculum characters, as the running server serves them.
#include "harness.h"

#include <QRegularExpression>
#include <QtTest>

using namespace harness;

class ServerContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyCharacterIsComplete() {
        Server s;
        const Server::Account a = s.registerAccount("content@example.com");
        const int child = s.createChild(a);
        static const QRegularExpression toneMarked("^[a-zü]*[āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜ][a-zü]*$");
        static const QRegularExpression neutral("^(de|men|me|zhe|ne|ma|le|ba|ge|zi|a)$");
        static const QRegularExpression hanzi("[\\x{4e00}-\\x{9fff}]");
        static const QRegularExpression plainText("^[\\x{4e00}-\\x{9fff}「」：，。！？]+$");
        QSet<int> ids, orders;
        QSet<QString> chars;
        QString curriculumVersion;
        QList<QList<QJsonObject>> lessons;  // the full records of each lesson, in order
        for (int v = 1; v <= 5; ++v) {
            const Reply r = s.get("/curriculum/lessons?childId=" + std::to_string(child) + "&volume=" + std::to_string(v), a.token);
            QVERIFY2(r.accepted(), r.raw.c_str());
            const QJsonObject vol = r.obj();
            if (curriculumVersion.isEmpty()) curriculumVersion = vol.value("curriculumVersion").toString();
            QCOMPARE(vol.value("curriculumVersion").toString(), curriculumVersion);
            const QJsonArray units = vol.value("units").toArray();
            QCOMPARE(units.size(), 10);
            for (int u = 1; u <= 10; ++u) {
                const QJsonObject unit = units[u - 1].toObject();
                QCOMPARE(unit.value("unit").toInt(), u);
                const QJsonArray ls = unit.value("lessons").toArray();
                QCOMPARE(ls.size(), 10);
                for (int l = 1; l <= 10; ++l) {
                    const QJsonObject lesson = ls[l - 1].toObject();
                    QCOMPARE(lesson.value("volume").toInt(), v);
                    QCOMPARE(lesson.value("unit").toInt(), u);
                    QCOMPARE(lesson.value("lesson").toInt(), l);
                    QVERIFY(!lesson.value("title").toString().trimmed().isEmpty());
                    const QJsonArray cs = lesson.value("chars").toArray();
                    QCOMPARE(cs.size(), 3);
                    const int first = (v - 1) * 300 + (u - 1) * 30 + (l - 1) * 3 + 1;
                    QList<QJsonObject> records;
                    for (int k = 0; k < 3; ++k) {
                        const QJsonObject entry = cs[k].toObject();
                        QCOMPARE(entry.value("curriculumOrder").toInt(), first + k);
                        QCOMPARE(entry.value("state").toString(), QString("pending"));
                        const int id = entry.value("id").toInt();
                        QVERIFY(!ids.contains(id) && !orders.contains(first + k));
                        ids.insert(id);
                        orders.insert(first + k);
                        const Reply cr = s.get("/characters/" + std::to_string(id), a.token);
                        QVERIFY2(cr.accepted(), cr.raw.c_str());
                        const QJsonObject c = cr.obj();
                        const QString ch = c.value("char").toString();
                        QCOMPARE(ch, entry.value("char").toString());
                        QVERIFY2(ch.size() == 1 && hanzi.match(ch).hasMatch(), qPrintable(ch));
                        QVERIFY2(!chars.contains(ch), qPrintable(ch));
                        chars.insert(ch);
                        const QString py = c.value("pinyin").toString();
                        QVERIFY2(toneMarked.match(py).hasMatch() || neutral.match(py).hasMatch(), qPrintable(ch + " " + py));
                        const QJsonArray words = c.value("words").toArray();
                        QVERIFY2(words.size() >= 2, qPrintable(ch));
                        QVERIFY2(words[0].toString().size() >= 2 && words[1].toString().size() >= 2 && words[0] != words[1], qPrintable(ch));
                        for (const auto &w : words) QVERIFY2(w.toString().contains(ch), qPrintable(ch + " " + w.toString()));
                        const QString sentence = c.value("sentence").toString();
                        QVERIFY2(sentence.contains(hanzi) && sentence.size() <= 30, qPrintable(ch));
                        QVERIFY2(c.value("ziLi").toString().contains(ch), qPrintable(ch));
                        // Only common characters and Chinese punctuation: every font and the voice know them.
                        for (const char *key : {"ziLi", "sentence"})
                            QVERIFY2(plainText.match(c.value(key).toString()).hasMatch(), qPrintable(ch + " " + c.value(key).toString()));
                        QVERIFY(!c.value("theme").toString().isEmpty());
                        QVERIFY(!c.value("radical").toString().isEmpty());
                        QVERIFY(c.value("strokes").toInt() >= 1 && c.value("strokes").toInt() <= 36);
                        QCOMPARE(c.value("stage").toInt(), v);
                        QCOMPARE(c.value("audioChar").toString(), QString("audio/char/%1.mp3").arg(id));
                        QCOMPARE(c.value("audioWord0").toString(), QString("audio/word/%1_0.mp3").arg(id));
                        records << c;
                    }
                    lessons << records;
                }
            }
        }
        QCOMPARE(ids.size(), 1500);
        QCOMPARE(chars.size(), 1500);

        // The practice step: each character finds a second word among the other two of its lesson,
        // one that differs from its own first word and does not contain it.
        for (const auto &lesson : lessons)
            for (const QJsonObject &c : lesson) {
                const QString ch = c.value("char").toString();
                const QString target = c.value("words").toArray()[0].toString();
                bool found = false;
                for (const QJsonObject &o : lesson) {
                    if (o == c) continue;
                    for (const auto &w : o.value("words").toArray())
                        found = found || (w.toString() != target && !w.toString().contains(ch));
                }
                QVERIFY2(found, qPrintable(ch));
            }

        // The opening: 日 月 山 first, then the simple pictographs.
        QCOMPARE(lessons[0][0].value("char").toString() + lessons[0][1].value("char").toString() + lessons[0][2].value("char").toString(), QString("日月山"));
        QString opening;
        for (int i = 0; i < 30; ++i)
            for (const QJsonObject &c : lessons[i]) opening += c.value("char").toString();
        for (const QChar ch : QString("一二三十人大小口水火木土田牛羊鱼鸟花草林石米禾虫")) QVERIFY2(opening.contains(ch), qPrintable(QString(ch)));
    }
};

QTEST_GUILESS_MAIN(ServerContent)
#include "tst_server_content.moc"

// Scene documents parsed within limits: documents that would take the DOM
// minutes to build are refused up front with the limit they break; entities
// read no files and do not multiply.
#include "SceneDocumentParse.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The root is the first level, so depth - 1 pairs of <a> go inside it: nested(64) holds 63 of
// them. A pair takes 7 bytes, which is how 200,000 levels fit in 1.4 MB. The depth must be at
// least 1.
QByteArray nested(int depth) {
    return QByteArray("<MultiLightField>") + QByteArray("<a>").repeated(depth - 1) +
           QByteArray("</a>").repeated(depth - 1) + QByteArray("</MultiLightField>");
}

// Each entity is ten references to the one before it, so lol9 stands for 10^9 copies of "lol" in a
// document of under a kilobyte. It is used in an attribute and in text because both places expand
// entities.
QByteArray billionLaughs() {
    QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i < 10; ++i)
        doc += QStringLiteral("<!ENTITY lol%1 \"%2\">\n")
                   .arg(i)
                   .arg(QStringLiteral("&lol%1;").arg(i - 1).repeated(10))
                   .toUtf8();
    return doc + "]>\n<MultiLightField name=\"&lol9;\">&lol9;</MultiLightField>\n";
}

TEST(SceneDocumentParse, RefusesDocumentsBeyondTheLimits) {
    const QString tooDeep = QStringLiteral("elements nested deeper than 64 levels");
    // The filler sits in a comment, so the document is over the size limit by just its tags and
    // only one level deep: no other limit can be the one that refuses it.
    const QByteArray padded = "<MultiLightField><!--" +
                              QByteArray(SceneDocumentParse::kMaxBytes, ' ') +
                              "--></MultiLightField>";
    const struct {
        const char* what;
        QByteArray bytes;
        QString message; // empty: parses
        // Stays 0 where no position belongs to the outcome: a document that parses, or one refused
        // for its size as a whole.
        int line = 0;
    } cases[] = {
        {"64 levels", nested(64), {}},
        {"65 levels", nested(65), tooDeep, 1},
        {"200,000 levels in 1.4 MB", nested(200000), tooDeep, 1},
        {"deep on a later line", "<MultiLightField>\n" + nested(70), tooDeep, 2},
        {"larger than 4 MiB", padded, QStringLiteral("the scene document is larger than 4 MiB")},
        {"malformed, as before", "<MultiLightField>\n<a></b>",
         QStringLiteral("Opening and ending tag mismatch."), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDomDocument document;
        const SceneDocumentParse parse = SceneDocumentParse::parse(c.bytes, &document);
        EXPECT_EQ(parse.message, c.message);
        EXPECT_EQ(parse.line, c.line);
        // Success and a filled document go together; a refusal must not hand over a partly built
        // tree.
        EXPECT_EQ(document.isNull(), !c.message.isEmpty());
    }
}

TEST(SceneDocumentParse, EntitiesReadNoFilesAndDoNotMultiply) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret =
        fixtures::writeTestFile(dir.filePath("secret.txt"), "password=swordfish");
    const QByteArray external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE m [<!ENTITY ext SYSTEM \"file://" +
        QFile::encodeName(secret) + "\">]>\n<MultiLightField name=\"x\">&ext;</MultiLightField>\n";
    QDomDocument document;
    const SceneDocumentParse parse = SceneDocumentParse::parse(external, &document);
    // Refusing the document and dropping the entity both pass; what counts is that the file's
    // content never reaches the tree.
    EXPECT_FALSE(document.toString().contains(QStringLiteral("swordfish")))
        << parse.message.toStdString();

    // Ten to the ninth "lol"s: refused, or kept to the reader's expansion limit.
    const SceneDocumentParse laughs = SceneDocumentParse::parse(billionLaughs(), &document);
    EXPECT_LT(document.toString().size(), 1 << 20) << laughs.message.toStdString();
}

TEST(SceneDocumentParse, ReadsRegularFilesOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good =
        fixtures::writeTestFile(dir.filePath("scene.xml"),
                                "<MultiLightField><LightField name=\"demo\"/></MultiLightField>");
    const QString fifo = fixtures::makeFifo(dir.filePath("pipe.xml"));

    QDomDocument document;
    EXPECT_FALSE(SceneDocumentParse::readFile(good, &document).failed());
    EXPECT_EQ(document.documentElement().firstChildElement().attribute("name"), "demo");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a reader
    // that did not look at the file type first would hang the test.
    EXPECT_EQ(SceneDocumentParse::readFile(fifo, &document).message,
              QStringLiteral("not a regular file but a FIFO"));
    // The document still held scene.xml from the read above, so this shows that a failed read
    // clears it.
    EXPECT_TRUE(document.isNull());
}

} // namespace

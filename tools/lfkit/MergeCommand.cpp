// lfkit merge PARTS... -o OUT: joins the partial light fields of lfkit make
// --cameras into the file one lfkit make of all cameras would have written.
#include "CameraSphere.h"
#include "ExceptionMessage.h"
#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "LightFieldStream.h"
#include "PartialCapture.h"
#include "QException.h"
#include "SceneDocumentWriter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One part: its record, and where each image set's images lie in its file.
struct Part {
    // The path as given on the command line; copyBytes opens the file again by it, and error
    // messages name the part with it.
    QString path;
    PartialCapture record;
    // Filled by scanPart. The first part's set headers are moved into the whole light field before
    // writing, so its list of sets is empty from then on.
    std::unique_ptr<LightField> header; // parameterization and set headers, no images
    // Indexed by set number, as is imageBytes: scanPart appends to both in the same pass, so entry
    // k of each describes set k.
    std::vector<qint64> imageOffsets;   // per set
    std::vector<uint64_t> imageBytes;   // per set
};

// Reads a part's file as far as its headers go, passing over the images, and
// checks it against its record.
void scanPart(Part& part) {
    // Open only for the length of the scan. copyBytes opens the file anew, so the number of parts
    // is not bounded by how many files a process may hold open.
    QFile file(part.path);
    if (!file.open(QIODevice::ReadOnly))
        lfkitFail(part.path, QStringLiteral("cannot open: ") + file.errorString());
    if (file.size() != part.record.fileBytes)
        lfkitFail(part.path, QStringLiteral("is %1 bytes, but its record was written for %2: the "
                                            "file was replaced after it was made")
                                 .arg(file.size())
                                 .arg(part.record.fileBytes));
    part.header = std::make_unique<LightField>();
    LightField& field = *part.header;
    // A failed read comes back as a message instead of leaving the function, so that it can be
    // reported below under this part's path.
    const auto failure = failureMessage([&] {
        LightFieldStream stream(file);
        field.versionMajor = stream.readUint8();
        field.versionMinor = stream.readUint8();
        field.parameterization.read(stream);
        // Once this agrees with the record, every part has the same number of sets, because
        // runMerge has already found the records alike. checkHeaders and the copying rely on that
        // when they index one part's sets by another's count.
        const int32_t setCount = stream.readInt32();
        if (setCount != part.record.imageSets)
            lfkitFail(part.path, QStringLiteral("holds %1 image sets, its record says %2")
                                     .arg(setCount)
                                     .arg(part.record.imageSets));
        for (int32_t k = 0; k < setCount; ++k) {
            auto set = std::make_unique<LightFieldImageSet>();
            set->readHeader(stream);
            // The count comes from the parameterization and must be set before the run's length is
            // worked out. With 214 cameras and images of 1000 colour and 500 depth bytes, the run
            // is 214 * 1500 = 321000 bytes.
            set->imageCount = field.parameterization.cameraCount;
            uint64_t color = 0, depth = 0;
            set->computeImageSizes(&color, &depth);
            const uint64_t bytes = uint64_t(set->imageCount) * (color + depth);
            // The position is the start of the images only here, after the set's header is read
            // and before the skip; copyBytes later seeks to it.
            part.imageOffsets.push_back(file.pos());
            part.imageBytes.push_back(bytes);
            stream.skip(bytes);
            field.appendImageSet(std::move(set));
        }
        // The background colour follows the last set's images, so it can be reached only when
        // every skip above had the right length.
        stream.readWords(field.backgroundColor.data(), 4);
    });
    if (failure) lfkitFail(part.path, *failure);
    // Both ends belong to the range: 214 to 427 is 427 - 214 + 1 = 214 cameras.
    // PartialCapture::read keeps 0 <= first <= last < total, so this is at least 1 and cannot
    // overflow.
    const int count = part.record.lastCamera - part.record.firstCamera + 1;
    if (field.parameterization.cameraCount != uint32_t(count))
        lfkitFail(part.path, QStringLiteral("holds %1 cameras, its record says %2 (%3 to %4)")
                                 .arg(field.parameterization.cameraCount)
                                 .arg(count)
                                 .arg(part.record.firstCamera)
                                 .arg(part.record.lastCamera));
}

// Encodes a set's header as it would stand in a file, so that checkHeaders can compare two headers
// as bytes without knowing their fields.
QByteArray headerBytes(const LightFieldImageSet& set) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    LightFieldStream stream(buffer);
    set.writeHeader(stream);
    return buffer.data();
}

// The parts' headers must be those of one light field: the same cameras of
// the sphere, the same image codes, the same background.
void checkHeaders(const Part& part, const Part& first, const LightField& whole) {
    // The part's cameras are compared with the same stretch of the full sphere: for 214 to 427,
    // its camera 0 against camera 214 of the whole. std::equal does not check the second range's
    // end; it holds because scanPart matched the camera count to the record, and runMerge matched
    // the whole's count to the total.
    const auto& cameras = part.header->parameterization.cameras;
    if (!std::equal(cameras.begin(), cameras.end(),
                    whole.parameterization.cameras.begin() + part.record.firstCamera))
        lfkitFail(part.path, QStringLiteral("its cameras are not cameras %1 to %2 of the sphere")
                                 .arg(part.record.firstCamera)
                                 .arg(part.record.lastCamera));
    // The first part is compared with itself too, which passes. Its header must already be
    // scanned, which runMerge ensures by scanning the parts in order.
    for (int k = 0; k < int(part.header->imageSets.size()); ++k)
        if (headerBytes(*part.header->imageSets[k]) != headerBytes(*first.header->imageSets[k]))
            lfkitFail(part.path, QStringLiteral("image set %1 is coded otherwise than in %2")
                                     .arg(k)
                                     .arg(first.path));
    if (part.header->backgroundColor != first.header->backgroundColor)
        lfkitFail(part.path, QStringLiteral("the background differs from %1").arg(first.path));
}

// Sorted by first camera, the ranges must follow one another from 0 to the last.
void checkCoverage(const std::vector<Part*>& sorted, int total) {
    // The lowest camera not yet covered. For 0:213, 214:427 and 428:641 of 642 it goes 0, 214,
    // 428, 642. Without the middle part, 428 is greater than 214, and cameras 214 to 427 are
    // reported missing.
    int next = 0;
    const Part* previous = nullptr;
    for (const Part* part : sorted) {
        const int first = part->record.firstCamera, last = part->record.lastCamera;
        if (first > next)
            lfkitFail(QString(), QStringLiteral("cameras %1 to %2 are in no part (missing between "
                                                "%3 and %4)")
                                     .arg(next)
                                     .arg(first - 1)
                                     .arg(previous ? previous->path : QStringLiteral("the start"))
                                     .arg(part->path));
        // Here previous is set: first is never negative, so next must have moved past 0. With
        // 0:213 and 200:427 the shared cameras are 200 to min(427, 213) = 213; the minimum also
        // covers a range lying wholly inside the one before. A part given twice ends here as well.
        if (first < next)
            lfkitFail(QString(), QStringLiteral("cameras %1 to %2 are in both %3 and %4: the "
                                                "ranges overlap")
                                     .arg(first)
                                     .arg(std::min(last, next - 1))
                                     .arg(previous->path, part->path));
        next = last + 1;
        previous = part;
    }
    // The loop has run at least once, since runMerge refuses an empty list, so previous is set.
    // The last camera is below the total in every record, so next cannot exceed it.
    if (next < total)
        lfkitFail(QString(), QStringLiteral("cameras %1 to %2 are in no part (missing after %3)")
                                 .arg(next)
                                 .arg(total - 1)
                                 .arg(previous->path));
}

// Copies a run of bytes from a part's file into the output.
void copyBytes(const Part& part, qint64 offset, uint64_t bytes, LightFieldStream& out,
               TerminalProgress& progress, int64_t* done, int64_t total) {
    QFile file(part.path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        lfkitFail(part.path, QStringLiteral("cannot read: ") + file.errorString());
    // At most 8 MiB are held at a time, whatever the run's length: 20 MiB go as 8, 8 and 4. A run
    // of no bytes gives an empty buffer and skips the loop.
    std::vector<char> buffer(size_t(std::min<uint64_t>(bytes, uint64_t(8) << 20)));
    while (bytes > 0) {
        const qint64 chunk = qint64(std::min<uint64_t>(bytes, buffer.size()));
        // A short read is a failure, not the end of the run: the images copied next would
        // otherwise land at the wrong place in the output.
        if (file.read(buffer.data(), chunk) != chunk)
            lfkitFail(part.path, QStringLiteral("Read error! ") + file.errorString());
        out.write(buffer.data(), uint64_t(chunk));
        bytes -= uint64_t(chunk);
        *done += chunk;
        // done is shared by all calls of one merge, so the bar runs once from 0 to total over
        // every set and part.
        progress.update(*done, total);
    }
}

// Checks everything before writeOutputFile is called, the cheap checks first: command line,
// records, camera ranges, then the headers inside the parts. A merge that is refused therefore has
// not begun to write its output.
int runMerge(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.addOption({{"o", "output"}, "The light field file to write (.lfs).", "OUT.lfs"});
    parseCommandLine(
        parser, arguments,
        "Joins partial light fields made by lfkit make --cameras FIRST:LAST into one file, byte\n"
        "for byte the file one lfkit make of all cameras writes, and writes OUT.xml beside it.\n"
        "The parts, in any order, must have been made with the same model and options (their\n"
        "records, PART.lfs.json, say so), and their camera ranges must cover every camera once.\n"
        "Images are copied from the parts as they lie, so the whole may be larger than memory.\n\n"
        "Example (three jobs on one machine; Slurm job arrays or GNU parallel over ssh run the\n"
        "same commands elsewhere):\n"
        "  printf '%s\\n' 0:213 214:427 428:641 |\n"
        "      xargs -P 3 -I{} lfkit make --demo --cameras {} -o part-{}.lfs\n"
        "  lfkit merge part-*.lfs -o demo.lfs",
        {{QStringLiteral("PARTS"), QStringLiteral("The partial light field files."),
          QStringLiteral("PARTS...")}},
        0, -1);
    // parseCommandLine is told to accept zero arguments so that this message can be given. From
    // here on parts[0] exists.
    if (parser.positionalArguments().isEmpty())
        lfkitFail(QString(), QStringLiteral("no parts: give the partial light field files"));
    const QString output = parser.value("output");
    if (output.isEmpty()) lfkitFail(QString(), QStringLiteral("no output file: give -o OUT.lfs"));

    // The records count as inputs too, so neither the output nor its scene document may replace
    // one.
    QStringList inputs;
    for (const QString& path : parser.positionalArguments())
        inputs << path << PartialCapture::recordPath(path);
    refuseOutputsOverInputs({output, sceneDocumentPath(output)}, inputs);
    std::vector<Part> parts;
    for (const QString& path : parser.positionalArguments())
        parts.push_back({path, PartialCapture::read(path), nullptr, {}, {}});
    // Comparing with the first part is enough: parts that all equal it equal one another.
    for (size_t i = 1; i < parts.size(); ++i) {
        const QString difference = parts[i].record.differenceFrom(parts[0].record, parts[0].path);
        if (!difference.isEmpty())
            lfkitFail(parts[i].path,
                      QStringLiteral("does not belong with the others: ") + difference);
    }
    const PartialCapture& record = parts[0].record;
    // Pointers into parts, which must not grow or be reordered from here on. parts keeps the order
    // of the command line, with parts[0] as the one the others are measured against; sorted has
    // the order of the cameras.
    std::vector<Part*> sorted;
    for (Part& part : parts)
        sorted.push_back(&part);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Part* a, const Part* b) {
        return a->record.firstCamera < b->record.firstCamera;
    });
    checkCoverage(sorted, record.totalCameras);

    // The whole: the sphere's cameras and levels, the parts' set headers.
    LightField whole;
    // A missing or non-numeric option becomes -1 and not 0, so that it cannot pass for a sphere
    // without subdivisions.
    const int subdivisions = record.options.value("subdivisions").toInt(-1);
    try {
        CameraSphere(subdivisions).fill(whole.parameterization);
    } catch (const QException& e) {
        lfkitFail(parts[0].path, e.message());
    }
    // Must hold before checkHeaders runs, which indexes the whole's cameras by the parts' ranges.
    if (whole.parameterization.cameraCount != uint32_t(record.totalCameras))
        lfkitFail(parts[0].path,
                  QStringLiteral("%1 cameras do not make a sphere of %2 subdivisions")
                      .arg(record.totalCameras)
                      .arg(subdivisions));
    int64_t total = 0;
    for (Part& part : parts) {
        scanPart(part);
        checkHeaders(part, parts[0], whole);
        for (uint64_t bytes : part.imageBytes)
            total += int64_t(bytes);
    }
    // The set headers are the parts' (all alike), for every camera.
    while (!parts[0].header->imageSets.isEmpty()) {
        // takeFirst removes the set from the part's list and the pointer takes it over, so no set
        // has two owners and the loop ends when the list is empty. This has to wait until all
        // parts are checked, as checkHeaders reads these headers.
        std::unique_ptr<LightFieldImageSet> set(parts[0].header->imageSets.takeFirst());
        set->imageCount = whole.parameterization.cameraCount;
        whole.appendImageSet(std::move(set));
    }
    whole.backgroundColor = parts[0].header->backgroundColor;

    TerminalProgress progress(QStringLiteral("merging into %1").arg(QFileInfo(output).fileName()));
    int64_t done = 0;
    writeOutputFile(output, [&](QIODevice& file) {
        // Called with a set number, it supplies that set's images from all parts in camera order.
        // The file thus holds set 0 for every camera, then set 1, and is not the parts laid end to
        // end.
        whole.write(file, [&](int set, LightFieldStream& out) {
            for (const Part* part : sorted)
                copyBytes(*part, part->imageOffsets[size_t(set)], part->imageBytes[size_t(set)],
                          out, progress, &done, total);
        });
        progress.finish();
    });
    const QString xmlPath = sceneDocumentPath(output);
    // Any part's record would serve here, since differenceFrom found the scene fields equal in all
    // of them.
    writeSceneDocument(xmlPath, output, record.imageSets, record.layered, record.layerNames);
    std::printf(
        "wrote %s (%.1f MiB): %d cameras from %d parts, %d image set%s; scene document %s\n",
        qPrintable(output), QFileInfo(output).size() / double(1 << 20), record.totalCameras,
        int(parts.size()), record.imageSets, record.imageSets == 1 ? "" : "s", qPrintable(xmlPath));
    return 0;
}

} // namespace

LFKIT_COMMAND("merge", "join partial light fields made with make --cameras", runMerge);

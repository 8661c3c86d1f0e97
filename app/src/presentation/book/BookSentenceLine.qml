import QtQuick
import QtQuick.Controls
import Mingtu

// One sentence of a reader page: a centred wrap of one tap target per character, highlighted
// characters the child can tap to hear, the sentence's voice button, the English line when it is
// shown and, after a failed voice, the note under it.
Item {
    id: root
    objectName: "book-sentence-" + sentence.index

    property BookReaderController reader
    property var sentence

    readonly property bool failed: reader.failedKeys.indexOf(sentence.key) >= 0
    readonly property bool playing: sentence.audioUrl !== "" && sentence.audioUrl === reader.playingSentenceAudio

    // Chinese characters and their punctuation are all one cell wide: a wrap of equal cells.
    readonly property int cellWidth: 50
    readonly property int cellHeight: 58
    readonly property int gap: 6
    readonly property int cells: sentence.chars.length + (sentence.hasAudio ? 1 : 0)
    readonly property int perRow: Math.max(1, Math.floor((width + gap) / (cellWidth + gap)))
    readonly property int rows: Math.ceil(cells / perRow)

    function cellX(i) {
        const inRow = Math.min(perRow, cells - Math.floor(i / perRow) * perRow)
        return (width - inRow * cellWidth - (inRow - 1) * gap) / 2 + (i % perRow) * (cellWidth + gap)
    }
    function cellY(i) { return Math.floor(i / perRow) * (cellHeight + gap) }

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 4

        Item {
            objectName: root.objectName + "-text"
            width: parent.width
            height: root.rows * root.cellHeight + Math.max(0, root.rows - 1) * root.gap
            Accessible.role: Accessible.StaticText
            Accessible.name: root.sentence.text

            Repeater {
                model: root.sentence.chars

                AbstractButton {
                    id: cell
                    required property string modelData
                    required property int index

                    readonly property bool highlighted: root.sentence.highlightChars.indexOf(modelData) >= 0
                                                        && root.reader.tappableChars.indexOf(modelData) >= 0
                    readonly property bool selected: modelData === root.reader.selectedChar

                    objectName: "book-char-" + root.sentence.index + "-" + index
                    x: root.cellX(index)
                    y: root.cellY(index)
                    width: root.cellWidth
                    height: root.cellHeight
                    // Only highlighted characters react.
                    enabled: highlighted
                    focusPolicy: highlighted ? Qt.StrongFocus : Qt.NoFocus
                    // Return, Enter and a screen reader press it as Space does.
                    Keys.onReturnPressed: event => { clicked(); event.accepted = true }
                    Keys.onEnterPressed: event => { clicked(); event.accepted = true }
                    Accessible.onPressAction: clicked()
                    text: modelData
                    Accessible.role: highlighted ? Accessible.Button : Accessible.StaticText
                    Accessible.name: highlighted ? "播放" + modelData + "的发音" : modelData
                    onClicked: root.reader.playCharacter(modelData)

                    background: Rectangle {
                        objectName: cell.objectName + "-box"
                        radius: 14
                        // A light box that shows on every page colour: white with a warm rim.
                        color: cell.selected ? AppTheme.palette.primary
                             : cell.highlighted ? AppTheme.palette.surface
                             : "transparent"
                        border.width: cell.visualFocus ? 3 : cell.highlighted && !cell.selected ? 2 : 0
                        border.color: cell.visualFocus ? AppTheme.palette.deepAccent
                                    : Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g, AppTheme.palette.primary.b, 0.45)
                        Behavior on color { ColorAnimation { duration: 150 } }
                    }
                    contentItem: Text {
                        objectName: cell.objectName + "-label"
                        text: cell.modelData
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: cell.selected ? "white" : cell.highlighted ? AppTheme.palette.deepAccent : AppTheme.palette.ink
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 34
                        font.weight: cell.highlighted ? Font.Bold : Font.DemiBold
                        Behavior on color { ColorAnimation { duration: 150 } }
                    }
                }
            }

            BookIconButton {
                objectName: "book-sentence-audio-" + root.reader.pageIndex + "-" + root.sentence.index
                visible: root.sentence.hasAudio
                x: root.cellX(root.sentence.chars.length) + 1
                y: root.cellY(root.sentence.chars.length) + (root.cellHeight - height) / 2
                enabled: !root.reader.audioBusy
                glyph: root.playing ? "hourglass" : root.failed ? "refresh" : "speaker"
                tint: root.failed ? AppTheme.theme.colorScheme.error : AppTheme.palette.primary
                face: Qt.rgba(1, 1, 1, 0.9)
                tip: root.failed ? "重试本句音频" : "播放本句"
                onClicked: root.reader.playSentence(root.sentence.index)
            }
        }

        MtText {
            objectName: "book-sentence-en-" + root.sentence.index
            visible: root.sentence.textEn !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.sentence.textEn
            font.pixelSize: 16
            color: AppTheme.palette.secondaryText
        }

        MtText {
            objectName: "book-sentence-failed-" + root.sentence.index
            visible: root.failed
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "播放失败，请点播放按钮重试"
            font.pixelSize: 13
            color: AppTheme.theme.colorScheme.error
        }
    }
}

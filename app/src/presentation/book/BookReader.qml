import QtQuick
import QtQuick.Layouts
import Mingtu

// The reader: one page of the open book on a card in the page's colour (its picture taking the
// free height, its sentences, the hint), and below it the way back and forth through the book.
// The next page's picture is fetched ahead, so a turn shows it at once.
Item {
    id: root
    objectName: "book-reader"

    property BookReaderController reader

    readonly property var insets: AppTheme.pagePadding(width, 16, 16)
    readonly property real contentWidth: Math.min(width - insets.left - insets.right, 820)

    BookReaderBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        reader: root.reader
    }

    Rectangle {
        id: card
        objectName: "book-page-card"
        x: (root.width - width) / 2
        anchors.top: bar.bottom
        anchors.topMargin: root.insets.top
        anchors.bottom: buttons.top
        anchors.bottomMargin: 14
        width: root.contentWidth
        radius: 28
        color: root.reader.pageColor
        border.width: 1
        border.color: Qt.rgba(AppTheme.palette.deepAccent.r, AppTheme.palette.deepAccent.g, AppTheme.palette.deepAccent.b, 0.12)
        Accessible.role: Accessible.Grouping
        Accessible.name: root.reader.pageCounter.trim()

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            RetryableBookImage {
                objectName: "book-page-picture"
                visible: root.reader.pictureUrl !== ""
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
                address: root.reader.pictureUrl
                fit: MtPicture.Contain
                failureText: "插图加载失败"
                pictureName: "插图"
                radius: 18
            }

            Flickable {
                id: words
                objectName: "book-page-text"
                Layout.fillWidth: true
                Layout.fillHeight: root.reader.pictureUrl === ""
                Layout.preferredHeight: root.reader.pictureUrl === "" ? -1
                                      : Math.min(lines.implicitHeight, card.height * 0.55)
                contentWidth: width
                contentHeight: lines.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height

                Column {
                    id: lines
                    width: words.width
                    // Without a picture the words stand in the middle of the card.
                    y: Math.max(0, (words.height - implicitHeight) / 2)
                    spacing: 10

                    Repeater {
                        model: root.reader.sentences
                        BookSentenceLine {
                            required property var modelData
                            width: lines.width
                            reader: root.reader
                            sentence: modelData
                        }
                    }
                    MtText {
                        objectName: "book-hint"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: root.reader.hint
                        font.pixelSize: 14
                        color: AppTheme.palette.secondaryText
                    }
                }
            }
        }
    }

    RowLayout {
        id: buttons
        x: (root.width - width) / 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.insets.bottom
        width: root.contentWidth
        spacing: 14

        MtOutlinedButton {
            objectName: "book-prev"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "上一页"
            glyph: "arrowLeft"
            enabled: !root.reader.firstPage && !root.reader.finishing
            onClicked: root.reader.previousPage()
        }
        MtPrimaryButton {
            objectName: "book-next"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            label: root.reader.nextLabel
            glyph: root.reader.lastPage ? "check" : "arrowRight"
            busy: root.reader.finishing
            enabled: !root.reader.finishing
            onClicked: root.reader.lastPage ? root.reader.finishReading() : root.reader.nextPage()
        }
    }

    // The next page's picture, on its way before the child turns.
    MtPicture {
        objectName: "book-next-picture"
        visible: false
        source: root.reader.nextPictureUrl
        Accessible.ignored: true
    }
}

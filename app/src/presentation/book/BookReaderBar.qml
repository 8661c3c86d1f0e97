import QtQuick
import QtQuick.Templates as T
import Mingtu

// The reader's app bar: the back arrow, the book's title (and its English title under it while
// English is shown), then the English switch, the introduction's voice and the page counter.
Rectangle {
    id: root
    objectName: "book-reader-bar"

    property BookReaderController reader

    height: 64
    color: AppTheme.theme.appBar.background
    z: 1

    T.Button {
        id: backButton
        objectName: "book-reader-back"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        focusPolicy: Qt.StrongFocus
        // Return, Enter and a screen reader press it as Space does.
        Keys.onReturnPressed: event => { clicked(); event.accepted = true }
        Keys.onEnterPressed: event => { clicked(); event.accepted = true }
        Accessible.onPressAction: clicked()
        Accessible.role: Accessible.Button
        Accessible.name: "返回"
        onClicked: root.reader.back()
        background: Rectangle {
            radius: 24
            color: backButton.down ? AppTheme.palette.softPeach : "transparent"
            border.width: backButton.visualFocus ? 2 : 0
            border.color: AppTheme.palette.primary
        }
        contentItem: Item {
            MtGlyph {
                anchors.centerIn: parent
                width: 24
                height: 24
                name: "arrowLeft"
                color: AppTheme.palette.ink
            }
        }
    }

    Column {
        anchors.left: backButton.right
        anchors.leftMargin: 6
        anchors.right: actions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter

        MtText {
            objectName: "book-reader-title"
            width: parent.width
            text: root.reader.title
            textStyle: AppTheme.theme.appBar.textStyle
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        MtText {
            objectName: "book-reader-title-en"
            visible: text !== ""
            width: parent.width
            text: root.reader.shownTitleEn
            font.pixelSize: 13
            color: AppTheme.palette.secondaryText
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        MtTextButton {
            objectName: "book-english-toggle"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.reader.hasEnglish
            text: root.reader.englishToggleLabel
            onClicked: root.reader.toggleEnglish()
        }
        BookIconButton {
            objectName: "book-intro"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.reader.hasIntro
            glyph: root.reader.audioBusy ? "hourglass" : "speaker"
            tip: "播放导读"
            onClicked: root.reader.playIntro()
        }
        MtText {
            objectName: "book-page-counter"
            anchors.verticalCenter: parent.verticalCenter
            text: root.reader.pageCounter
            font.pixelSize: 16
            font.weight: Font.Bold
            color: AppTheme.palette.ink
            wrapMode: Text.NoWrap
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: AppTheme.theme.divider.thickness
        color: AppTheme.theme.divider.foreground
    }
}

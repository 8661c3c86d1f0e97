import QtQuick
import QtQuick.Controls
import Mingtu

// One book of the shelf: its cover (or a plain panel with a lock or an open book), the title in at
// most two lines and one grey line (what unlocks it, or its level and pages). A locked book is
// drawn faded; the whole card is one button.
AbstractButton {
    id: root
    objectName: "book-card-" + (book ? book.id : "")

    property var book
    // Its content is on the way.
    property bool opening: false

    readonly property bool locked: book ? book.locked : false
    readonly property real radius: 22

    implicitHeight: cover.height + info.implicitHeight
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    // Return, Enter and a screen reader open it as Space does.
    Keys.onReturnPressed: event => { clicked(); event.accepted = true }
    Keys.onEnterPressed: event => { clicked(); event.accepted = true }
    Accessible.onPressAction: clicked()
    opacity: locked ? 0.55 : 1
    text: book ? book.title : ""
    Accessible.role: Accessible.Button
    Accessible.name: book ? book.title : ""
    Accessible.description: book ? book.line : ""

    background: Item {
        // A soft shadow under the face.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 3
            anchors.bottomMargin: -5
            radius: root.radius + 2
            color: Qt.rgba(AppTheme.palette.deepAccent.r, AppTheme.palette.deepAccent.g, AppTheme.palette.deepAccent.b, 0.06)
        }
        Rectangle {
            objectName: root.objectName + "-face"
            anchors.fill: parent
            radius: root.radius
            color: AppTheme.palette.surface
            border.width: root.hovered || root.visualFocus ? 2 : 1
            border.color: root.hovered || root.visualFocus ? AppTheme.palette.primary : AppTheme.palette.outline
        }
        scale: root.down ? 0.98 : 1.0
        Behavior on scale { NumberAnimation { duration: 100 } }
    }

    contentItem: Item {
        Item {
            id: cover
            width: parent.width
            height: Math.round(width * 2 / 3)

            RetryableBookImage {
                objectName: root.objectName + "-cover"
                anchors.fill: parent
                anchors.margins: 1
                visible: root.book && root.book.coverUrl !== ""
                address: root.book ? root.book.coverUrl : ""
                fit: MtPicture.Cover
                failureText: "封面加载失败"
                pictureName: "封面"
                radius: root.radius - 1
                roundBottom: false
            }

            // Without a cover: a plain panel with a lock or an open book.
            Rectangle {
                objectName: root.objectName + "-plain"
                anchors.fill: parent
                anchors.margins: 1
                visible: root.book && root.book.coverUrl === ""
                radius: root.radius - 1
                color: root.locked ? AppTheme.palette.lightTrack : AppTheme.palette.softPeach
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.radius
                    color: parent.color
                }
                MtGlyph {
                    objectName: root.objectName + "-icon"
                    anchors.centerIn: parent
                    width: Math.min(56, parent.height * 0.45)
                    height: width
                    name: root.locked ? "lock" : "book"
                    filled: true
                    color: root.locked ? AppTheme.palette.mutedText : AppTheme.palette.deepAccent
                    Accessible.ignored: true
                }
            }

            // A locked book with a cover carries a small lock too.
            Rectangle {
                visible: root.locked && root.book && root.book.coverUrl !== ""
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 10
                width: 34
                height: 34
                radius: 17
                color: Qt.rgba(1, 1, 1, 0.92)
                Accessible.ignored: true
                MtGlyph {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    name: "lock"
                    filled: true
                    color: AppTheme.palette.deepAccent
                }
            }

            BusyIndicator {
                objectName: root.objectName + "-opening"
                anchors.centerIn: parent
                visible: root.opening
                running: visible
                Accessible.name: "加载中"
            }
        }

        Column {
            id: info
            anchors.top: cover.bottom
            width: parent.width
            padding: 12
            topPadding: 10
            spacing: 4

            MtText {
                objectName: root.objectName + "-title"
                width: parent.width - 24
                text: root.book ? root.book.title : ""
                font.pixelSize: 17
                font.weight: Font.Bold
                color: AppTheme.palette.ink
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            MtText {
                objectName: root.objectName + "-line"
                width: parent.width - 24
                text: root.book ? root.book.line : ""
                font.pixelSize: 14
                color: AppTheme.palette.secondaryText
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}

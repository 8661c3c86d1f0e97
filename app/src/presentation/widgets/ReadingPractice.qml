import QtQuick
import QtQuick.Templates as T
import Mingtu

// A read-aloud card: the text with its pinyin; the child confirms with "我已跟读" that they read
// it aloud, and may read it once more.
Column {
    id: root
    objectName: "reading-practice"

    property string text: ""
    property string pinyin: ""
    property real size: 148
    property bool completed: false

    // The child confirmed reading aloud.
    signal readingCompleted()

    spacing: 10

    Rectangle {
        objectName: "reading-practice-card"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.size
        height: cardColumn.implicitHeight + 24
        radius: 16
        color: "white"
        border.color: AppTheme.palette.outline
        border.width: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: root.pinyin !== "" ? root.text + " " + root.pinyin : root.text

        Column {
            id: cardColumn
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 2
            Text {
                objectName: "reading-practice-pinyin"
                visible: root.pinyin !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.pinyin
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                color: AppTheme.palette.mutedText
            }
            Text {
                objectName: "reading-practice-text"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.text
                font.family: AppTheme.fontFamily
                font.pixelSize: WidgetRules.readingTextSize(root.text)
                font.bold: true
                color: AppTheme.palette.ink
            }
        }
    }

    Column {
        visible: !root.completed
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "听完示范音后，请大声读一遍"
            font.family: AppTheme.fontFamily
            font.pixelSize: 14
            color: AppTheme.palette.mutedText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        T.Button {
            id: doneButton
            objectName: "reading-practice-complete"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "我已跟读"
            Accessible.name: text
            focusPolicy: Qt.StrongFocus
            // Return, Enter and a screen reader press it as Space does.
            Keys.onReturnPressed: event => { clicked(); event.accepted = true }
            Keys.onEnterPressed: event => { clicked(); event.accepted = true }
            Accessible.onPressAction: clicked()
            implicitWidth: doneRow.implicitWidth + 32
            implicitHeight: 44
            onClicked: {
                root.completed = true
                root.readingCompleted()
            }
            background: Rectangle {
                radius: 22
                color: doneButton.down ? Qt.darker(AppTheme.palette.primary, 1.1) : AppTheme.palette.primary
                border.width: doneButton.visualFocus ? 2 : 0
                border.color: AppTheme.palette.deepAccent
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: doneButton.down ? 0 : 3
                    anchors.bottomMargin: doneButton.down ? 0 : -3
                    radius: parent.radius
                    color: AppTheme.palette.deepAccent
                }
            }
            contentItem: Item {
                Row {
                    id: doneRow
                    anchors.centerIn: parent
                    spacing: 6
                    MtGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: "speak"
                        color: "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: doneButton.text
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 16
                        font.bold: true
                        color: "white"
                    }
                }
            }
        }
    }

    Column {
        visible: root.completed
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            MtGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                name: "checkCircle"
                filled: true
                color: "#43A047"
            }
            Text {
                objectName: "reading-practice-done"
                anchors.verticalCenter: parent.verticalCenter
                text: "跟读完成"
                font.family: AppTheme.fontFamily
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.palette.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        MtTextButton {
            objectName: "reading-practice-again"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "再读一次"
            onClicked: root.completed = false
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// Shows how a character is written: in a square writing box with guide lines, each stroke grows
// from its start to its end like a moving pen and stays on the box when finished. The header names
// the stroke being written; the replay button starts again. A character without stroke data gets a
// plain box with "笔画数据开发中". Make a new guide for another character.
Item {
    id: root
    objectName: "stroke-guide"

    property string character: ""
    property real size: 200
    // Each time a demonstration has played all strokes.
    signal completed()

    readonly property alias guide: guide
    // The height the guide adds above and below its box (its header and its replay row).
    readonly property real chromeHeight: guide.hasData ? headerRow.implicitHeight + controls.implicitHeight + 2 * content.spacing : 0

    implicitWidth: Math.max(size, controls.implicitWidth)
    implicitHeight: guide.hasData ? content.implicitHeight : size

    StrokeGuideController {
        id: guide
        character: root.character
        onCompleted: root.completed()
    }

    // The box shown for a character without stroke data.
    Rectangle {
        objectName: "stroke-guide-no-data"
        visible: !guide.hasData
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.size
        height: root.size
        radius: 12
        color: "white"
        border.color: AppTheme.palette.outline
        border.width: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: root.character + "，笔画数据开发中"

        Column {
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.character
                font.family: AppTheme.fontFamily
                font.pixelSize: 0.5 * root.size
                font.bold: true
                color: AppTheme.palette.ink
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "笔画数据开发中"
                font.family: AppTheme.fontFamily
                font.pixelSize: 12
                color: AppTheme.palette.mutedText
            }
        }
    }

    Column {
        id: content
        visible: guide.hasData
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10

        Row {
            id: headerRow
            objectName: "stroke-guide-header"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Text {
                objectName: "stroke-guide-count"
                text: guide.headerText
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                color: AppTheme.palette.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "stroke-guide-stroke-name"
                visible: text !== ""
                text: guide.currentStrokeName
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                font.bold: true
                color: "#E95B3F"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rectangle {
            id: box
            objectName: "stroke-guide-box"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.size
            height: root.size
            radius: 12
            color: "white"
            border.color: AppTheme.palette.outline
            border.width: 1
            clip: true
            Accessible.role: Accessible.Graphic
            Accessible.name: root.character + " 的笔顺"

            StrokeCanvas {
                anchors.fill: parent
                part: StrokeCanvas.Grid
            }
            StrokeCanvas {
                objectName: "stroke-guide-finished"
                anchors.fill: parent
                part: StrokeCanvas.Finished
                character: root.character
                strokeIndex: guide.currentStroke
            }
            StrokeCanvas {
                objectName: "stroke-guide-current"
                anchors.fill: parent
                visible: guide.currentStroke < guide.strokeCount
                part: StrokeCanvas.Current
                character: root.character
                strokeIndex: guide.currentStroke
                progress: guide.progress
            }
            // A faint model of the character over the strokes, laid over the box they cover.
            StrokeCanvas {
                objectName: "stroke-guide-model"
                anchors.fill: parent
                part: StrokeCanvas.Model
                character: root.character
                color: Qt.rgba(0xE9 / 255, 0x5B / 255, 0x3F / 255, 0.1)
                font.family: AppTheme.fontFamily
                font.bold: true
            }
        }

        Row {
            id: controls
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            T.Button {
                id: replayButton
                objectName: "stroke-guide-replay"
                implicitWidth: 40
                implicitHeight: 40
                focusPolicy: Qt.StrongFocus
                text: "重新播放"
                Accessible.name: text
                onClicked: guide.replay()

                ToolTip.visible: hovered
                ToolTip.text: text

                background: Rectangle {
                    radius: 20
                    color: replayButton.down || replayButton.hovered ? AppTheme.palette.softPeach : "transparent"
                    border.width: replayButton.visualFocus ? 2 : 0
                    border.color: AppTheme.palette.primary
                }
                contentItem: Item {
                    MtGlyph {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        name: "refresh"
                        color: AppTheme.palette.deepAccent
                    }
                }
            }
            Text {
                objectName: "stroke-guide-status"
                anchors.verticalCenter: parent.verticalCenter
                text: guide.statusText
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                color: AppTheme.palette.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}

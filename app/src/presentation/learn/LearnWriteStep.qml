import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// Write: the stroke order first, then one trace over the faint character on the writing grid.
Flickable {
    id: root
    objectName: "learn-write-step"

    property LearnSessionController controller
    property real gutter: 16
    property bool wide: false
    readonly property var character: controller ? controller.currentCharacter : ({})
    readonly property bool traced: controller ? controller.traced : false

    contentWidth: width
    contentHeight: column.implicitHeight + 8 + 24
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: root.contentHeight > root.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

    Column {
        id: column
        x: root.gutter
        y: 8
        width: root.width - 2 * root.gutter
        spacing: 14

        LearnStepHeader {
            width: parent.width
            character: root.character.char || ""
            title: "写一写"
            subtitle: (root.character.pinyin || "") + " · 先看笔顺，再沿田字格描一遍"
        }

        StrokeGuide {
            objectName: "learn-stroke-guide"
            anchors.horizontalCenter: parent.horizontalCenter
            character: root.character.char || ""
            size: root.wide ? 200 : 180
        }

        Rectangle {
            id: grid
            objectName: "learn-write-canvas"
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.controller ? root.controller.writingGridSide : 260
            height: width
            radius: 24
            color: "white"
            border.width: 2
            border.color: root.traced ? "#ff3f956c" : "#ffffc078"
            clip: true

            StrokeCanvas {
                // Inset so that the diagonals end inside the rounded corners.
                anchors.fill: parent
                anchors.margins: 10
                part: StrokeCanvas.Grid
            }
            Text {
                anchors.centerIn: parent
                text: root.character.char || ""
                color: "#ffff7a24"
                opacity: 0.18
                font.family: AppTheme.fontFamily
                font.pixelSize: grid.width * 0.7
                font.weight: Font.Bold
            }
            TracePad {
                id: pad
                objectName: "learn-write-pad"
                anchors.fill: parent
                controller: root.controller
            }
            Item {
                objectName: "learn-write-canvas-semantics"
                anchors.fill: parent
                Accessible.role: Accessible.Graphic
                Accessible.name: root.controller ? root.controller.writeCanvasLabel : ""
            }
        }

        Row {
            objectName: "learn-write-feedback"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Accessible.role: Accessible.StaticText
            Accessible.name: feedbackText.text

            MtGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                name: root.traced ? "checkCircle" : "hand"
                filled: true
                color: root.traced ? "#ff3f956c" : AppTheme.palette.mutedText
            }
            MtText {
                id: feedbackText
                objectName: "learn-write-feedback-text"
                anchors.verticalCenter: parent.verticalCenter
                text: root.controller ? root.controller.writeFeedback : ""
                textStyle: AppTheme.text.bodyLarge
                color: root.traced ? "#ff3f956c" : AppTheme.palette.secondaryText
                Accessible.ignored: true
            }
        }

        T.Button {
            id: clear
            objectName: "learn-write-clear"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: clearRow.implicitWidth + 40
            implicitHeight: 48
            height: 48
            enabled: root.traced
            focusPolicy: Qt.StrongFocus
            text: "清除重描"
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.description: root.controller ? root.controller.clearTraceHint : ""
            onClicked: root.controller.clearTrace()
            background: Rectangle {
                radius: 24
                color: clear.down ? AppTheme.palette.softPeach : AppTheme.palette.surface
                border.width: clear.visualFocus ? 2 : 1
                border.color: clear.enabled ? AppTheme.palette.primary : AppTheme.palette.outline
            }
            contentItem: Item {
                Row {
                    id: clearRow
                    anchors.centerIn: parent
                    spacing: 6
                    MtGlyph {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        name: "refresh"
                        color: clear.enabled ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: clear.text
                        color: clear.enabled ? AppTheme.palette.deepAccent : AppTheme.palette.mutedText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}

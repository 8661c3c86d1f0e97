import QtQuick
import Mingtu

// The stages of a learn session in a row of equal parts: a circle with the stage's label between
// a bar into it (not for the first) and a bar out of it (not for the last). A stage before
// `currentStage` is done: its bars are orange and its circle light orange; the current stage's
// circle is orange and glowing; stages after it are white with grey bars.
Item {
    id: root
    objectName: "stage-stepper"

    property var labels: ["认", "练", "写", "测"]
    property int currentStage: 0

    implicitWidth: 320
    implicitHeight: 52

    Row {
        anchors.fill: parent

        Repeater {
            model: root.labels

            delegate: Item {
                id: stage
                required property int index
                required property string modelData
                readonly property bool done: index < root.currentStage
                readonly property bool current: index === root.currentStage
                readonly property color barColor: done ? AppTheme.palette.primary : AppTheme.palette.outline

                objectName: "stage-" + index
                width: root.width / Math.max(1, root.labels.length)
                height: root.height
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData

                Rectangle {
                    objectName: "stage-" + stage.index + "-bar-in"
                    visible: stage.index > 0
                    anchors.left: parent.left
                    anchors.right: circle.left
                    anchors.verticalCenter: parent.verticalCenter
                    height: 4
                    color: stage.barColor
                }
                Rectangle {
                    objectName: "stage-" + stage.index + "-bar-out"
                    visible: stage.index < root.labels.length - 1
                    anchors.left: circle.right
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 4
                    color: stage.barColor
                }

                // The glow of the current stage.
                Rectangle {
                    visible: stage.current
                    anchors.centerIn: circle
                    width: circle.width + 14
                    height: width
                    radius: width / 2
                    color: Qt.rgba(AppTheme.palette.primary.r, AppTheme.palette.primary.g, AppTheme.palette.primary.b, 0.18)
                }
                Rectangle {
                    id: circle
                    objectName: "stage-" + stage.index + "-circle"
                    anchors.centerIn: parent
                    width: Math.min(38, root.height - 14)
                    height: width
                    radius: width / 2
                    color: stage.current ? AppTheme.palette.primary
                         : stage.done ? AppTheme.palette.softPeach
                         : AppTheme.palette.surface
                    border.width: 2
                    border.color: stage.done || stage.current ? AppTheme.palette.primary : AppTheme.palette.outline

                    Text {
                        anchors.centerIn: parent
                        text: stage.modelData
                        color: stage.done || stage.current ? AppTheme.palette.ink : AppTheme.palette.mutedText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 17
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }
}

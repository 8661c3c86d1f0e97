import QtQuick
import QtQuick.Layouts
import Mingtu

// The progress toward the 1500 characters: the share lit up on the map, the count, a bar, and
// the mastered, due and weak figures.
MtPanel {
    id: root

    property HomeController controller
    property bool compact: false

    objectName: "home-progress"
    padding: 18

    Column {
        width: parent.width
        spacing: 12

        GridLayout {
            width: parent.width
            columns: root.compact ? 1 : 2
            rowSpacing: 6
            Column {
                Layout.fillWidth: true
                spacing: 4
                MtText {
                    text: "识字成长"
                    textStyle: AppTheme.text.titleLarge
                    Accessible.role: Accessible.Heading
                }
                MtText {
                    objectName: "home-progress-line"
                    text: root.controller.progressLine
                    textStyle: AppTheme.text.bodyMedium
                }
            }
            Row {
                objectName: "home-progress-count"
                Layout.alignment: root.compact ? Qt.AlignLeft : (Qt.AlignRight | Qt.AlignVCenter)
                Accessible.role: Accessible.StaticText
                Accessible.name: root.controller.totalLearned + " / 1500 字"
                Text {
                    text: root.controller.totalLearned
                    color: AppTheme.palette.primary
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 30
                    font.weight: Font.Black
                }
                Text {
                    anchors.baseline: parent.children[0].baseline
                    text: " / 1500 字"
                    color: AppTheme.palette.secondaryText
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 14
                }
            }
        }

        Rectangle {
            objectName: "home-progress-bar"
            width: parent.width
            height: 12
            radius: 6
            color: AppTheme.palette.lightTrack
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.controller.progressLine
            Rectangle {
                objectName: "home-progress-fill"
                width: parent.width * root.controller.learnedRatio
                height: parent.height
                radius: 6
                color: AppTheme.palette.primary
            }
        }

        Row {
            width: parent.width
            Repeater {
                model: [
                    { label: "已掌握", value: String(root.controller.totalMastered), color: "#3F956C", note: "" },
                    { label: "待复习", value: String(root.controller.reviewCount), color: "#42A5F5", note: "" },
                    { label: "薄弱字", value: root.controller.weakValue, color: "#E95B3F",
                      note: root.controller.weakNote }
                ]
                Column {
                    required property var modelData
                    required property int index
                    objectName: "home-figure-" + index
                    width: parent.width / 3
                    spacing: 2
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + " " + modelData.value + (modelData.note ? " " + modelData.note : "")
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.value
                        color: modelData.color
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 22
                        font.weight: Font.Bold
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.label
                        color: AppTheme.palette.secondaryText
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 13
                    }
                    Text {
                        objectName: "home-figure-note-" + index
                        visible: modelData.note !== ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.note
                        color: modelData.color
                        font.family: AppTheme.fontFamily
                        font.pixelSize: 11
                    }
                }
            }
        }
    }
}

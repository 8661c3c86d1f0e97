import QtQuick
import QtQuick.Layouts
import Mingtu

// The round-based games' progress: a bar filled to the round being played, "N/T" and the score.
RowLayout {
    id: root

    // A RoundGameController.
    property QtObject controller
    property color barColour: AppTheme.palette.primary

    spacing: 12

    Rectangle {
        objectName: "game-progress-bar"
        Layout.fillWidth: true
        Layout.preferredHeight: 10
        radius: 5
        color: AppTheme.palette.lightTrack
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "进度 " + (root.controller ? root.controller.progressText : "")
        Rectangle {
            width: parent.width * Math.min(1, root.controller ? root.controller.progress : 0)
            height: parent.height
            radius: 5
            color: root.barColour
            Behavior on width { NumberAnimation { duration: 200 } }
        }
    }

    MtText {
        objectName: "game-progress-text"
        text: root.controller ? root.controller.progressText : ""
        font.weight: Font.Bold
        font.pixelSize: 18
        color: AppTheme.palette.ink
    }

    GameScoreChip {
        objectName: "game-score"
        score: root.controller ? root.controller.score : 0
    }
}

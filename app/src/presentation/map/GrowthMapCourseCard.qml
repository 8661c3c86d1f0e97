import QtQuick
import Mingtu

// The course card of the shown volume: today's (or the next) lesson with its three characters
// and the button that goes on with it; a card that sends the child back to it when it lies in
// another volume; an error card when the data do not agree.
MtPanel {
    id: root

    // What the controller computed: { kind, text, title, subtitle, chars, cta, ctaEnabled, nextText }.
    property var card: ({})
    signal retry()
    signal continueRequested()

    objectName: card.kind === "course" ? "growth-map-current-course"
              : card.kind === "elsewhere" ? "growth-map-current-elsewhere"
              : "growth-map-current-course-error"
    padding: 18
    gradient: card.kind === "course" || card.kind === "elsewhere" ? warm : null

    Gradient {
        id: warm
        GradientStop { position: 0; color: "#FFF4E8" }
        GradientStop { position: 1; color: "#FFE4CC" }
    }

    Column {
        width: parent.width
        spacing: 12

        MtText {
            visible: root.card.kind === "course"
            objectName: "growth-map-current-title"
            width: parent.width
            text: root.card.title || ""
            textStyle: AppTheme.text.headlineMedium
            Accessible.role: Accessible.Heading
        }
        MtText {
            visible: root.card.kind === "course"
            width: parent.width
            text: root.card.subtitle || ""
            textStyle: AppTheme.text.bodyMedium
        }
        Row {
            visible: root.card.kind === "course"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Repeater {
                model: root.card.kind === "course" ? root.card.chars : []
                GrowthMapCharCard {
                    required property var modelData
                    objectName: "growth-map-current-char-" + modelData.id
                    entry: modelData
                }
            }
        }
        MtText {
            visible: root.card.kind !== "course"
            objectName: "growth-map-current-text"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.card.text || ""
            color: root.card.kind === "elsewhere" ? AppTheme.palette.ink : "#C62828"
        }
        MtText {
            objectName: "growth-map-next-lesson"
            visible: root.card.kind === "course" && (root.card.nextText || "") !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.card.nextText || ""
            textStyle: AppTheme.text.titleMedium
            color: AppTheme.palette.ink
        }
        MtPrimaryButton {
            objectName: root.card.kind === "retry" ? "growth-map-current-retry" : "growth-map-current-cta"
            visible: root.card.kind !== "incomplete"
            width: parent.width
            label: root.card.kind === "retry" ? "重新加载"
                 : root.card.kind === "elsewhere" ? "返回当前课"
                 : (root.card.cta || "")
            glyph: root.card.kind === "retry" ? "refresh" : "play"
            enabled: root.card.kind !== "course" || root.card.ctaEnabled === true
            onClicked: root.card.kind === "retry" ? root.retry() : root.continueRequested()
        }
    }
}
